import "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import { Gestures } from "../app/gestures.js";
import { NO_ZOOM, fitPicture, pinched } from "../app/input/geometry.js";
import { DEFAULT_SETTINGS } from "../app/store.js";
import { inputDevices } from "./support/input.js";

const TRACKPAD = { pointerMode: { touch: "trackpad" }, trackpadSpeed: 2 };
const CENTRE = "move 0.5 0.5";
const TWO_FINGERS = "down a 600 250, down b 800 250";

// The picture spans x from 100 to 1100 and y from 0 to 500.
const CASES = [
  ["a tap clicks where it lands", "down a 600 250, move a 606 256, wait 300, up a",
    [CENTRE, "left down", "left up"]],
  ["a slow tap does not click", "down a 600 250, wait 301, up a, wait 500", [CENTRE]],
  ["a hold is a right click and no more", "down a 600 250, wait 500, move a 700 250, up a",
    [CENTRE, "right down", "right up"]],
  ["a finger off the picture does nothing", "down a 99 250, wait 500, move a 600 250, up a", []],
  ["a drag holds the button and is clamped",
    "down a 600 250, move a 611 250, wait 500, move a 1300 -5, up a",
    [CENTRE, "left down", "move 0.511 0.5", "move 1 0", "left up"]],
  ["a second finger lifts the drag", "down a 600 250, move a 700 250, down b 900 250, up a, up b",
    [CENTRE, "left down", "move 0.6 0.5", "left up"]],
  ["a cancelled drag lifts the button", "down a 600 250, move a 700 250, cancel",
    [CENTRE, "left down", "move 0.6 0.5", "left up"]],
  ["two fingers scroll, and the one left never clicks",
    `${TWO_FINGERS}, move a 600 270, move b 800 270, up b, up a`,
    [CENTRE, "scroll 0 10 began", "scroll 0 10 changed", "scroll 0 0 ended"]],
  ["scrolling follows the speed and direction settings", `${TWO_FINGERS}, move a 604 270, cancel`,
    [CENTRE, "scroll -4 -20 began", "scroll 0 0 cancelled"],
    { naturalScroll: false, scrollSpeed: 2 }],
  ["a pinch ends the scroll and stays local",
    `${TWO_FINGERS}, move b 820 250, move b 840 250, move b 900 250, up a, up b`,
    [CENTRE, "scroll 10 0 began", "scroll 0 0 ended", "pinch 200 240", "pinch 240 300"]],
  ["a trackpad moves the pointer from anywhere without pressing",
    "down a 10 10, move a 60 35, up a, down a 10 10, up a",
    ["move 0.6 0.6", "left down", "left up"], TRACKPAD],
];

for (const [name, script, expected, settings] of CASES) {
  test(name, ({ mock }) => {
    mock.timers.enable();
    const { pointer, sent } = inputDevices();
    const gestures = new Gestures({
      pointer,
      settings: () => ({ ...DEFAULT_SETTINGS, ...settings }),
      onPinch: (from, to) => sent.push(`pinch ${from.length} ${to.length}`),
    });

    let time = 0;
    for (const [verb, id, x, y] of script.split(", ").map((line) => line.split(" "))) {
      if (verb === "wait") {
        time += Number(id);
        mock.timers.tick(Number(id));
      } else {
        gestures[verb]({ id, x: Number(x), y: Number(y), time });
      }
    }
    assert.deepEqual(sent, expected);
  });
}

test("a zoom keeps the point between the fingers, within its limits", () => {
  const stage = { width: 1000, height: 500 };
  const span = (length) => ({ x: 400, y: 100, length });
  const doubled = pinched(NO_ZOOM, span(100), span(200), stage);
  assert.deepEqual(doubled, { scale: 2, x: -400, y: -100 });
  assert.deepEqual(pinched(doubled, span(100), span(900), stage), { scale: 4, x: -1200, y: -300 });
  assert.deepEqual(pinched(doubled, span(900), { ...span(100), x: 0 }, stage), NO_ZOOM);
});

test("the picture is centred in its box", () => {
  const box = { left: 10, top: 20, width: 1000, height: 1000 };
  assert.deepEqual(fitPicture({ width: 2000, height: 1000 }, box),
    { ...box, top: 270, height: 500 });
  assert.deepEqual(fitPicture({ width: 100, height: 200 }, box), { ...box, left: 260, width: 500 });
});
