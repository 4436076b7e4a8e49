import assert from "node:assert/strict";
import { posix } from "node:path";
import { test } from "node:test";

import { sources } from "./support/sources.js";

const IMPORT = /^(?:import|export\s*[{*])[^;]*?from\s*"([^"]+)"|^import\s*"([^"]+)"/gm;

function importsOf({ path, text }) {
  return [...text.matchAll(IMPORT)]
    .map(([, from, bare]) => posix.join(posix.dirname(path), from ?? bare));
}

test("no module imports itself by way of others", () => {
  const imports = new Map(sources.map((source) => [source.path, importsOf(source)]));
  assert.ok(imports.get("screens/host-tile.js").includes("screens/host-menu.js"));

  const circles = [];
  const done = new Set();
  const visit = (path, trail) => {
    const start = trail.indexOf(path);
    if (start >= 0) circles.push([...trail.slice(start), path].join(" > "));
    if (start >= 0 || done.has(path)) return;
    for (const next of imports.get(path) ?? []) visit(next, [...trail, path]);
    done.add(path);
  };
  for (const path of imports.keys()) visit(path, []);
  assert.deepEqual(circles, []);
});
