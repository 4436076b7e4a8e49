import assert from "node:assert/strict";
import { test } from "node:test";

import { droppedAt, effectiveEdge, floatingLayout } from "../app/strip-placement.js";

const WINDOW = { width: 1000, height: 800 };
const UPRIGHT = { width: 56, height: 200 };
const FLAT = { width: 300, height: 56 };

test("until it is moved, the strip stands at the side only in a roomy window", () => {
  for (const [placement, width, height, expected] of [
    [{ edge: null }, 600, 560, "leading"],
    [{ edge: null }, 599, 560, "bottom"],
    [{ edge: null }, 600, 559, "bottom"],
    [{ edge: "top" }, 480, 360, "top"],
    [{ edge: "top", docked: true }, 1000, 800, "bottom"],
  ]) {
    assert.equal(effectiveEdge(placement, { width, height }), expected);
  }
});

test("the strip keeps clear of the corners, with its tab centred on it", () => {
  assert.deepEqual(floatingLayout("trailing", 0, UPRIGHT, WINDOW), {
    strip: { left: 936, top: 52 },
    tab: { left: 956, top: 108, width: 44, height: 88 },
  });
  assert.deepEqual(floatingLayout("bottom", 1, FLAT, WINDOW), {
    strip: { left: 648, top: 736 },
    tab: { left: 754, top: 756, width: 88, height: 44 },
  });
  const cramped = { width: 480, height: 300 };
  assert.deepEqual(floatingLayout("leading", 0, UPRIGHT, cramped).strip, { left: 8, top: 50 });
});

test("a dropped strip goes to the edge nearest the pointer, the side on a tie", () => {
  const strip = { left: 100, top: 100, ...FLAT };
  assert.deepEqual(droppedAt({ x: 110, y: 109 }, strip, WINDOW),
    { edge: "top", position: 0.25, docked: false });
  assert.deepEqual(droppedAt({ x: 110, y: 110 }, strip, WINDOW),
    { edge: "leading", position: 0.16, docked: false });
});
