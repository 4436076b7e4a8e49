// The numbers of the latency card and the connection chip: how they are written, and how they move
// towards a new measurement instead of jumping to it. An unknown value is null.

import { clamp } from "./numbers.js";

export const REFRESH_MS = 250;
/** The share of the remaining distance that a number moves at each refresh. */
export const SMOOTHING = 0.4;
/** The widest text of each format. Its box keeps that width, so the neighbours stand still. */
export const RESERVED = Object.freeze({
  ms: "999 ms", fps: "120 fps", mbps: "99.9 Mbps", chip: "999+",
});

const UNKNOWN = "—";
const LANDING_DISTANCE = 0.05;

const format = (write) => (value) => (Number.isFinite(value) ? write(Math.max(value, 0)) : UNKNOWN);
const threeDigits = (value) => clamp(Math.round(value), 0, 999);

export const ms = format((value) => (Math.round(value) < 1000
  ? `${Math.round(value)} ms`
  : `${Math.min(value / 1000, 99.9).toFixed(1)} s`));

export const fps = format((value) => `${threeDigits(value)} fps`);

export const mbps = format((value) =>
  `${value < 99.95 ? value.toFixed(1) : threeDigits(value)} Mbps`);

export const chipNumber = format((value) =>
  (Math.round(value) < 1000 ? String(Math.round(value)) : RESERVED.chip));

function easeValue(from, to) {
  if (from == null || to == null) return to;
  const next = from + (to - from) * SMOOTHING;
  return Math.abs(to - next) <= LANDING_DISTANCE ? to : next;
}

/** The shown values one refresh nearer to their targets. */
export function ease(shown, target) {
  return Object.fromEntries(
    Object.entries(target).map(([name, to]) => [name, easeValue(shown[name], to)]));
}

export function settled(shown, target) {
  return Object.entries(target).every(([name, to]) => shown[name] === to);
}
