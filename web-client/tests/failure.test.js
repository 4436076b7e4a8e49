import "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import { diagnostics, explain, stepStates } from "../app/failure.js";
import { Failure, Session } from "../app/session.js";

const PC = { name: "Studio", alias: "Desk" };
const MAC = { name: "Studio", system: "macos" };
const ASLEEP = "moon menubar wifi";

test("each failure has its cause, tips and actions", () => {
  for (const [kind, step, options, cause, tips, actions] of [
    ["badCode", "approve", { byCode: true }, /^“Desk” didn’t allow/, "bycode", "Try Again"],
    ["timeout", "approve", { byCode: true }, /^“Desk” didn’t allow/, "bycode", "Try Again"],
    ["timeout", "reach", { byCode: true }, /isn’t responding/, ASLEEP, "Try Again"],
    ["timeout", "approve", {}, /didn’t finish pairing/, "code", "Paste Another Link"],
    ["badCode", "approve", {}, /link isn’t valid/, "code", "Paste Another Link"],
    ["refused", "secure", {}, /^The computer refused/, "repair", ""],
    ["refused", "secure", { host: MAC }, /^The Mac refused/, "repair", ""],
    ["untrusted", "reach", {}, /key doesn’t match/, "repair", ""],
    ["version", "secure", {}, /“Desk” have versions/, "update", "Try Again"],
    ["replaced", "video", {}, /^the detail$/, "takeover", "Reconnect"],
    ["closed", "video", { notice: "No screen" }, /^“Desk” closed/, "other", "Try Again"],
    ["lost", "video", {}, /was lost/, ASLEEP, "Try Again"],
    ["timeout", "secure", {}, /the secure connection\.$/, "update", "Try Again"],
    ["timeout", "video", {}, /isn’t sending video\.$/, "", "Try Again"],
    ["timeout", "video", { host: MAC }, /Screen Recording/, "screen", "Try Again"],
    ["timeout", "video", { notice: "No screen" }, /^No screen$/, "", "Try Again"],
    ["unreachable", "reach", {}, /isn’t responding/, ASLEEP, "Try Again"],
  ]) {
    const { host = PC, notice = "", byCode = false } = options;
    const told = explain(new Failure(kind, "the detail", step), host, notice, byCode);
    const which = `${kind} in ${step}, ${JSON.stringify(options)}`;
    assert.match(told.cause, cause, which);
    assert.equal(told.tips.map(({ id }) => id).join(" "), tips, which);
    assert.ok(told.tips.every(({ icon, text }) => icon && text), which);
    assert.equal(told.actions.map(({ title }) => title).join(), actions, which);
  }
});

test("the steps are done up to the current or the failed one", () => {
  for (const [pairing, current, failedStep, expected] of [
    [null, "reach", null, "active pending pending"],
    [{}, "approve", null, "done done active pending"],
    [null, "video", "secure", "done failed pending"],
    [null, "approve", null, "pending pending pending"],
  ]) {
    const session = Object.assign(new Session(PC, { pairing }), { current });
    const steps = stepStates(session, failedStep && new Failure("lost", "", failedStep), PC);
    assert.equal(steps.map(({ state }) => state).join(" "), expected);
    const title = expected.startsWith("done") ? "Computer found" : "Finding the computer";
    assert.equal(steps[0].title, `${title} (local network)`);
  }
});

test("diagnostics leave out whatever looks like a secret", () => {
  const [short, token] = ["a".repeat(23), "Zm9v+/=_-".repeat(3)];
  const failure = new Failure("unreachable", `${short} ${token}.`, "secure");
  assert.deepEqual(diagnostics(new Session(PC), failure, PC, new Date(0)).split("\n"), [
    "Route: Local network",
    "Step: Secure connection",
    `Error: unreachable: ${short} […].`,
    "Time: 1970-01-01T00:00:00.000Z",
  ]);
});
