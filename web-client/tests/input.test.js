import { drain } from "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import { inputDevices } from "./support/input.js";

const COMMAND = 0xe3;

const key = (code, fields) =>
  ({ code, getModifierState: (name) => name === fields?.lock, ...fields });

test("repeats, unknown keys and stray releases are not sent", () => {
  const { keyboard, sent } = inputDevices();
  assert.equal(keyboard.down(key("KeyA", { shiftKey: true, lock: "CapsLock" })), true);
  assert.equal(keyboard.down(key("KeyA", { repeat: true })), true);
  assert.equal(keyboard.down(key("AudioVolumeUp")), false);
  assert.equal(keyboard.up(key("KeyB")), false);
  assert.deepEqual(sent, ["key 4 down 17"]);
});

test("a key goes up as it went down, even when the host turns out not to be a Mac", () => {
  let isMac = true;
  const { keyboard, sent } = inputDevices(() => isMac);
  keyboard.down(key("ControlLeft", { ctrlKey: true }));
  isMac = false;
  keyboard.up(key("ControlLeft"));
  assert.deepEqual(sent, ["key e3 down 8", "key e3 up 0"]);
});

test("releasing Meta releases the letters under it, but no other modifier", () => {
  const { keyboard, sent } = inputDevices();
  for (const code of ["ShiftLeft", "OSLeft", "KeyA"]) keyboard.down(key(code));
  drain(sent);
  keyboard.up(key("OSLeft", { shiftKey: true }));
  assert.deepEqual(drain(sent), ["key e3 up 1", "key 4 up 0"]);
  keyboard.releaseKeys();
  keyboard.releaseKeys();
  assert.deepEqual(sent, ["key e1 up 0"]);
});

test("the command bit follows a held Meta key where the event lacks it", () => {
  for (const [isMac, sentForMeta] of [[false, "key e3 down 8"], [true, "key e0 down 2"]]) {
    const { keyboard, sent } = inputDevices(() => isMac);
    keyboard.down(key("MetaLeft"));
    keyboard.down(key("KeyL"));
    keyboard.up(key("KeyL"));
    keyboard.up(key("MetaLeft"));
    keyboard.down(key("KeyL"));
    const bit = sentForMeta.at(-1);
    assert.deepEqual(sent, [sentForMeta, `key f down ${bit}`, `key f up ${bit}`,
      `${sentForMeta.slice(0, 6)} up 0`, "key f down 0"]);
  }
});

/** Plays `steps` of [time, way, code, event fields, frames] and checks what each sends. */
function play(steps) {
  const { keyboard, pointer, latches, clock, sent } = inputDevices();
  for (const [now, way, code, fields, frames] of steps) {
    clock.now = now;
    if (way === "click") {
      keyboard.heed(key("", fields));
      pointer.click(0);
    } else if (way === "latch") {
      latches.tap(code, now);
    } else {
      keyboard[way](key(code, fields));
    }
    assert.deepEqual(drain(sent), frames, `${way} ${code} at ${now}`);
  }
}

test("a modifier whose release the desktop kept goes at the next event that shows it up", () => {
  play([
    [0, "down", "ShiftLeft", { shiftKey: true }, ["key e1 down 1"]],
    [10, "down", "KeyA", { shiftKey: true }, ["key 4 down 1"]],
    [20, "up", "KeyA", { shiftKey: true }, ["key 4 up 1"]],
    [30, "down", "KeyB", {}, ["key e1 up 0", "key 5 down 0"]],
    [40, "down", "ControlLeft", { ctrlKey: true }, ["key e0 down 2"]],
    [50, "click", "", { ctrlKey: true }, ["left down", "left up"]],
    [60, "click", "", {}, ["key e0 up 0", "left down", "left up"]],
  ]);
});

test("a flag that does not follow its key does not let it go", () => {
  // A web view that never sets `metaKey`, sets it for Alt, or a layout that moves Control.
  play([
    [0, "down", "MetaLeft", {}, ["key e3 down 8"]],
    [10, "down", "KeyL", {}, ["key f down 8"]],
    [20, "down", "AltLeft", { metaKey: true }, ["key e2 down 8"]],
    [30, "down", "KeyT", { altKey: true, metaKey: true }, ["key 17 down 12"]],
    [40, "up", "AltLeft", { altKey: true, metaKey: true }, ["key e2 up 12"]],
    [50, "down", "ControlLeft", {}, ["key e0 down 8"]],
    [60, "down", "KeyC", {}, ["key 6 down 8"]],
  ]);
});

test("a modifier that nothing shows held goes ten seconds after it last was, typed on or not", () => {
  play([
    [0, "down", "MetaLeft", {}, ["key e3 down 8"]],
    [9_000, "down", "KeyL", {}, ["key f down 8"]],
    [9_100, "up", "KeyL", {}, ["key f up 8"]],
    [10_000, "down", "KeyL", {}, ["key e3 up 0", "key f down 0"]],
    [10_100, "up", "KeyL", {}, ["key f up 0"]],
    [20_000, "down", "MetaLeft", {}, ["key e3 down 8"]],
    [29_000, "click", "", { altKey: true, metaKey: true }, ["left down", "left up"]],
    [38_999, "down", "KeyL", {}, ["key f down 8"]],
    // The strip's modifiers are not the keyboard's: no event shows them.
    [39_000, "latch", 0xe1, {}, []],
    [60_000, "up", "KeyL", {}, ["key e3 up 0", "key f up 1"]],
    [60_100, "down", "KeyC", {}, ["key e1 down 1", "key 6 down 1"]],
    [60_200, "up", "KeyC", {}, ["key 6 up 1", "key e1 up 0"]],
  ]);
});

test("a latched modifier wraps the next key or click only, and is never swapped", () => {
  const { keyboard, pointer, latches, sent } = inputDevices(() => true);
  latches.tap(COMMAND, 0);
  keyboard.down(key("KeyC"));
  keyboard.up(key("KeyC"));
  assert.deepEqual(drain(sent), ["key e3 down 8", "key 6 down 8", "key 6 up 8", "key e3 up 0"]);

  latches.tap(COMMAND, 1000);
  pointer.click(0);
  pointer.click(0);
  assert.deepEqual(sent,
    ["key e3 down 8", "left down", "left up", "key e3 up 0", "left down", "left up"]);
});

test("a quick second tap locks a modifier and a slow one clears it", () => {
  const { keyboard, latches, sent } = inputDevices();
  for (const time of [0, 351]) latches.tap(COMMAND, time);
  assert.deepEqual([sent, latches.mask], [[], 0]);

  for (const time of [1000, 1350]) latches.tap(COMMAND, time);
  keyboard.tapKey(0x2b);
  latches.releaseAll();
  assert.deepEqual(sent, ["key e3 down 8", "key 2b down 8", "key 2b up 8", "key e3 up 0"]);
});

test("each pressed button is released exactly once", () => {
  const { pointer, sent } = inputDevices();
  pointer.release(2);
  pointer.press(0);
  pointer.press(1);
  pointer.releaseButtons();
  pointer.release(0);
  assert.deepEqual(sent, ["left down", "right down", "left up", "right up"]);
});

test("pixel wheel events form a gesture that ends 120 ms after the last", ({ mock }) => {
  mock.timers.enable();
  const { pointer, sent } = inputDevices();
  const turn = (deltaMode) => pointer.wheel({ deltaX: -1, deltaY: 3, deltaMode }, 2);
  turn(0);
  mock.timers.tick(50);
  turn(0);
  mock.timers.tick(119);
  assert.deepEqual(drain(sent), ["scroll 2 -6 began", "scroll 2 -6 changed"]);
  mock.timers.tick(1);
  [1, 2, 0].forEach(turn);
  assert.deepEqual(sent,
    ["scroll 0 0 ended", "scroll 80 -240 none", "scroll 800 -2400 none", "scroll 2 -6 began"]);
});
