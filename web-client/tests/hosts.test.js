import "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import {
  detailsFrom, mergeHosts, modelLine, remember, sortHosts, storedHosts,
} from "../app/hosts.js";
import { installDatabase } from "./support/database.js";

const entry = (key, name = key) => ({ key, name });

test("the program says who is paired and what they are called; storage adds the rest", () => {
  const { hosts, unpaired } = mergeHosts(
    [{ key: "a", name: "Mac", alias: "Desk" }, entry("forgotten")],
    { paired: [entry("a", "Studio")], nearby: [entry("a"), entry("new"), entry("nameless", "")] });
  assert.deepEqual(hosts, [{ key: "a", name: "Studio", alias: "Desk" }]);
  assert.deepEqual(unpaired, [entry("new")]);
});

test("nearby hosts come first, then the recently used, then by title", () => {
  const stored = [
    { key: "old", lastConnected: "2025-01-01T00:00:00Z" },
    { key: "recent", lastConnected: "2026-01-01T00:00:00Z" },
    { key: "zebra", alias: "Álamo" },
  ];
  const paired = ["beta", "zebra", "old", "recent", "near"].map((key) => entry(key));
  const { hosts, status } = mergeHosts(stored, { paired, nearby: [entry("near")] });
  assert.deepEqual(sortHosts(hosts, status).map(({ key }) => key),
    ["near", "recent", "old", "zebra", "beta"]);
});

test("failing storage loses details, never a host or what it has just said", async ({ mock }) => {
  mock.method(console, "warn", () => {});
  installDatabase({ hosts: [{ key: "a", alias: "Desk" }] }).failures = Infinity;
  const { hosts } = mergeHosts(await storedHosts(), { paired: [entry("a")], nearby: [] });
  await remember(hosts[0], { system: "windows" });
  assert.deepEqual(hosts, [{ ...entry("a"), system: "windows" }]);
});

test("the stored record fills gaps, but never undoes what a host has said since", async () => {
  installDatabase({ hosts: [{ key: "a", name: "Old", alias: "Desk", system: "macos" }] });
  const host = entry("a");
  const admitted = remember(host, { name: "Studio" });
  const described = remember(host, { system: "windows" });
  await admitted;
  assert.deepEqual(host, { key: "a", name: "Studio", alias: "Desk", system: "windows" });
  await described;
});

test("a host's description becomes its model line", () => {
  for (const [system, modelName, os, expected] of [
    ["macos", "Mac mini", [26, 1, 3], "Mac mini · macOS 26.1"],
    ["windows", "PC", [10, 0, 21999], "PC · Windows 10"],
    ["windows", "PC", [10, 0, 22000], "PC · Windows 11"],
    ["windows", "LINUX box", [6, 1, 0], "LINUX box · Linux 6"],
    ["windows", "", [6, 1, 0], null],
  ]) {
    assert.equal(modelLine(detailsFrom({ type: "hostInfo", system, modelName, os }, {})), expected);
  }
});

test("JPEG wallpapers are kept until the host stops sharing them", () => {
  const host = { wallpapers: { 1: "first" } };
  const wallpaper = { type: "wallpaper", displayID: 2, format: 0, data: Uint8Array.of(255, 216) };
  const info = { type: "hostInfo", os: [1, 0, 0] };
  assert.deepEqual(detailsFrom(wallpaper, host).wallpapers,
    { 1: "first", 2: "data:image/jpeg;base64,/9g=" });
  assert.equal(detailsFrom({ ...wallpaper, format: 1 }, host), null);
  assert.equal(detailsFrom({ ...info, sharesWallpaper: true }, host).wallpapers, undefined);
  assert.deepEqual(detailsFrom({ ...info, sharesWallpaper: false }, host).wallpapers, {});
});

test("a host cannot fill the storage with wallpapers", () => {
  const wallpaper = (displayID, size) =>
    ({ type: "wallpaper", displayID, format: 0, data: new Uint8Array(size) });
  const host = {};
  for (let id = 1; id <= 100; id++) Object.assign(host, detailsFrom(wallpaper(id, 1), host));
  assert.deepEqual(Object.keys(host.wallpapers).map(Number), [1, 2, 3, 4, 5, 6, 7, 100]);
  assert.equal(detailsFrom(wallpaper(1, 3 << 20), host), null);
});
