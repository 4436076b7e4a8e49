import { drain, posted, rootClasses, tell, video } from "./support/page.js";

import assert from "node:assert/strict";
import { afterEach, beforeEach, describe, mock, test } from "node:test";

import { toBase64 } from "../app/base64.js";
import { DisplayChoice } from "../app/displays.js";
import { encode } from "../app/protocol.js";
import { Session, platform } from "../app/session.js";

const HOST = { key: "ab".repeat(32), name: "Studio", alias: "Desk" };
const step = (name) => ({ s: "step", step: name });
const UP_TO_VIDEO = [
  step("secure"), { s: "admitted", hostName: "Studio" }, step("video"), { s: "video" },
];
const PICTURE = { s: "picture", w: 1920, h: 1080 };

let session;

function start(pairing = null) {
  session = new Session(HOST, { pairing });
  session.start();
}

/** The details of the session's events of one type, as they come. */
function collect(type) {
  const details = [];
  session.on(type, (detail) => details.push(detail));
  return details;
}

describe("the transport", () => {
  beforeEach(() => mock.timers.enable());
  afterEach(() => {
    session?.close();
    drain(posted);
    mock.timers.reset();
  });

  test("matches answers to questions by id, in whatever order they come", async () => {
    const answers = [platform.invite(null), platform.launchInvite()];
    assert.deepEqual(posted, [{ s: "invite", link: null, id: 1 }, { s: "launch", id: 2 }]);
    tell({ s: "invite", id: 2, error: null }, { s: "invite", id: 1, error: "clipboard" });
    assert.deepEqual((await Promise.all(answers)).map(({ error }) => error), ["clipboard", null]);
  });

  test("gives standing messages to the latest watcher, without a session", () => {
    const [earlier, later] = [mock.fn(), mock.fn()];
    tell({ s: "hosts" });
    platform.watchHosts(earlier);
    platform.watchHosts(later);
    tell({ s: "hosts" }, { s: "hosts" }, { s: "fullscreen", on: true });
    assert.deepEqual([earlier.mock.callCount(), later.mock.callCount()], [0, 2]);
    assert.equal(platform.fullscreen.on, true);
  });

  test("tells the program how to pair, closing the previous connection first", () => {
    const connect = (pair, request) =>
      ({ s: "connect", key: HOST.key, name: "Desk", pair, request });
    for (const pairing of [null, {}, { request: true }]) start(pairing);
    assert.deepEqual(posted, [
      connect(false, false), { s: "close" }, connect(true, false), { s: "close" },
      connect(false, true),
    ]);
  });

  for (const [name, messages, seconds, failedStep] of [
    ["reaching the host", [], 6, "reach"],
    ["the handshake", [step("secure")], 4, "secure"],
    ["pairing by link", [step("secure"), step("approve")], 10, "approve"],
    ["comparing a code", [step("approve"), { s: "paircode", code: "123456" }], 70, "approve"],
    ["the first picture", UP_TO_VIDEO, 5, "video"],
  ]) {
    test(`gives ${name} ${seconds} s`, () => {
      start({});
      const failures = collect("failed");
      if (messages.length > 0) mock.timers.tick(5000);
      tell(...messages);
      mock.timers.tick(seconds * 1000 - 1);
      assert.equal(failures.length, 0);
      mock.timers.tick(1);
      const [{ failure }] = failures;
      assert.deepEqual(
        [failure.kind, failure.step, failure.message],
        ["timeout", failedStep, `Timed out (${seconds} s)`]);
      assert.deepEqual(posted.at(-1), { s: "close" });
    });
  }

  test("takes the picture's size from the message alone, and has no time-out once live", () => {
    start();
    const [pictures, failures] = [collect("picture"), collect("failed")];
    session.on("picture", () => session.firstFrame());
    tell(PICTURE);
    assert.equal(session.live, false, "a picture left over from the previous connection");

    tell(...UP_TO_VIDEO, PICTURE);
    mock.timers.tick(100_000);
    assert.deepEqual(pictures, [{ width: 1920, height: 1080 }]);
    assert.deepEqual([session.live, failures.length], [true, 0]);
    assert.ok(rootClasses.has("native-video"));
    session.close();
    assert.ok(!rootClasses.has("native-video"));
  });

  test("reports the viewport at once and at every resize, until it is closed", () => {
    start();
    tell(...UP_TO_VIDEO);
    video.box = { left: 0, top: 0.5, width: 480, height: 304 };
    window.dispatchEvent(new Event("resize"));
    session.close();
    window.dispatchEvent(new Event("resize"));
    assert.deepEqual(posted.filter(({ s }) => s === "viewport"), [
      { s: "viewport", x: 0, y: 0, w: 1180, h: 820 },
      { s: "viewport", x: 0, y: 0.5, w: 480, h: 304 },
    ]);
  });

  test("carries frames both ways as base64", () => {
    start();
    const messages = collect("message");
    tell({ s: "message", b: "BgQAAAACAMOx" });
    session.send(Uint8Array.of(0x23, 0xff));
    assert.deepEqual(messages, [{ message: { type: "notice", text: "ñ" } }]);
    assert.deepEqual(posted.at(-1), { s: "send", b: "I/8=" });
  });

  test("fails once, in the step under way, and is silent afterwards", () => {
    start();
    const failures = collect("failed");
    tell(step("secure"));
    drain(posted);
    tell({ s: "failed", kind: "replaced", detail: "x", by: "iPad" }, { s: "failed", kind: "lost" });
    session.send(encode.text("a"));
    session.confirmPairCode();
    session.close();
    assert.deepEqual(failures.map(({ failure }) => [failure.kind, failure.step, failure.message]),
      [["replaced", "secure", "Another device (iPad) took control of this computer"]]);
    assert.deepEqual(posted, [{ s: "close" }]);
  });

  const displays = (main, ...ids) => ids.map((id) => ({ id, isMain: id === main }));

  function choose(wanted) {
    start();
    tell(...UP_TO_VIDEO);
    return new DisplayChoice(session, wanted, { onChange() {}, onSwitch() {} });
  }

  test("prefers the kept display, then the wanted, the main and the first", () => {
    const choice = choose(3);
    for (const [list, expected] of [
      [displays(2, 1, 2, 3), 3],
      [displays(2, 1, 2), 2],
      [displays(1, 1, 2, 3), 2],
      [displays(null, 0, 5), 0],
    ]) {
      drain(posted);
      choice.list(list);
      assert.deepEqual(posted, [{ s: "send", b: toBase64(encode.selectDisplay(expected)) }]);
      assert.equal(choice.switching, false);
    }
  });

  test("covers a switch until the next picture, even one of the same size", () => {
    const choice = choose(null);
    choice.list(displays(1, 1, 2));
    tell(PICTURE);
    choice.step(-1);
    // The program confirms the choice with the list before any picture of the new display.
    choice.list(displays(1, 1, 2));
    assert.deepEqual([choice.display, choice.switching], [2, true]);
    tell(PICTURE);
    assert.equal(choice.switching, false);
  });
});
