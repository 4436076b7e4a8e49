import "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import { chipHover, chipSpoken } from "../app/chip.js";
import { REFRESH_MS, chipNumber, fps, mbps, ms } from "../app/readout.js";
import { LOCAL_ROUTE } from "../app/session.js";
import { Statistics } from "../app/statistics.js";

function measuring(mock) {
  mock.timers.enable();
  const callbacks = { onChange: mock.fn(), onSlowChange: mock.fn() };
  return { statistics: new Statistics(callbacks), ...callbacks };
}

test("numbers never outgrow their boxes", () => {
  for (const [format, cases] of [
    [ms, [[null, "—"], [-3, "0 ms"], [999.4, "999 ms"], [999.5, "1.0 s"], [1e6, "99.9 s"]]],
    [fps, [[59.6, "60 fps"], [5000, "999 fps"]]],
    [mbps, [[99.94, "99.9 Mbps"], [99.95, "100 Mbps"], [5000, "999 Mbps"]]],
    [chipNumber, [[null, "—"], [999.4, "999"], [1500, "999+"]]],
  ]) {
    for (const [value, text] of cases) assert.equal(format(value), text);
  }
});

test("shown numbers ease to a new measurement, and then nothing runs", ({ mock }) => {
  const { statistics, onChange } = measuring(mock);
  statistics.update({ rtt: 10, mbps: null });
  statistics.update({ rtt: 20, mbps: 8 });
  mock.timers.tick(REFRESH_MS);
  assert.deepEqual([statistics.shown.rtt, statistics.shown.mbps], [14, 8]);

  for (let refresh = 0; refresh < 20; refresh++) mock.timers.tick(REFRESH_MS);
  assert.equal(statistics.shown.rtt, 20);
  const redraws = onChange.mock.callCount();
  mock.timers.tick(10 * REFRESH_MS);
  assert.equal(onChange.mock.callCount(), redraws);
});

test("slow is above 80 ms or any lost frame; each change but the first is told", ({ mock }) => {
  const { statistics, onSlowChange } = measuring(mock);
  for (const [stats, slow, changes] of [
    [{ rtt: 81 }, true, 0],
    [{ rtt: 80 }, false, 1],
    [{ framesDropped: 1 }, true, 2],
    [{ rtt: 200 }, true, 2],
  ]) {
    statistics.update(stats);
    assert.deepEqual([statistics.slow, onSlowChange.mock.callCount()], [slow, changes]);
  }
});

test("the frame rate is unknown, so the chip speaks of no share of lost frames", ({ mock }) => {
  const { statistics } = measuring(mock);
  assert.equal(chipSpoken(statistics, "Desk"), "Connecting to “Desk”");
  statistics.update({ route: LOCAL_ROUTE, rtt: 1.2, mbps: 10, framesDropped: 2 });
  assert.equal(fps(statistics.shown.fps), "—");
  assert.equal(chipSpoken(statistics, "Desk"), "Slow connection, local network, 1 millisecond");
  assert.equal(chipHover(statistics), "Local network · encrypted");
});
