import "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import * as store from "../app/store.js";
import { installDatabase } from "./support/database.js";

test("changes made without waiting all land, in the order of the calls", async () => {
  installDatabase();
  store.upsertHost("a", { name: "Studio", os: "1" });
  store.upsertHost("b", {});
  store.upsertHost("a", { os: "2" });
  store.forgetHost("b");
  store.upsertHost("c", { alias: "Desk" });
  assert.deepEqual(await store.hosts(), [
    { key: "a", name: "Studio", os: "2" },
    { key: "c", name: "Mac", alias: "Desk" },
  ]);
});

test("a failed change neither stops the next nor loses the list", async () => {
  const database = installDatabase({ hosts: [{ key: "a", name: "Studio" }] });
  database.failures = 1;
  const failed = store.upsertHost("a", { os: "1" });
  const next = store.upsertHost("a", { alias: "Desk" });
  await assert.rejects(failed, /disk full/);
  assert.deepEqual(await next, { key: "a", name: "Studio", alias: "Desk" });
});

test("the single host of an early version becomes a stored list", async () => {
  const { entries } = installDatabase({ host: "a" });
  assert.deepEqual(await store.hosts(), [{ key: "a", name: "Mac" }]);
  assert.deepEqual(entries.hosts, [{ key: "a", name: "Mac" }]);
});

test("stored settings overlay the defaults, and unreadable ones are the defaults", () => {
  const defaults = store.DEFAULT_SETTINGS;
  store.saveSettings({ strip: { docked: true }, scrollSpeed: 2 });
  assert.deepEqual(store.settings(),
    { ...defaults, scrollSpeed: 2, strip: { ...defaults.strip, docked: true } });

  for (const text of ["{", "null"]) {
    localStorage.setItem("inputSettings", text);
    assert.deepEqual(store.settings(), defaults);
    assert.notEqual(store.settings().strip, defaults.strip);
  }
});

test("ages count hours at first, and then calendar days", () => {
  const at = (day, time) => new Date(`2026-03-${day}T${time}`);
  for (const [date, now, expected] of [
    [undefined, at(10, "09:00"), null],
    [at(10, "08:59:01"), at(10, "09:00"), "just now"],
    [at(10, "08:58:30"), at(10, "09:00"), "1m ago"],
    [at(10, "22:00"), at(11, "03:00"), "5h ago"],
    [at(10, "01:00"), at(10, "23:00"), "22h ago"],
    [at(10, "20:00"), at(11, "09:00"), "yesterday"],
    [at(10, "23:00").toISOString(), at(12, "01:00"), "2d ago"],
  ]) {
    assert.equal(store.relativeAge(date, now), expected);
  }
});

test("a fingerprint reads as the host's window shows it", () => {
  assert.equal(store.fingerprint("0123456789abcdef".repeat(4)), "0123-4567-89AB-CDEF-0123-4567");
});
