import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { decode, encode, hidUsage, pcKeyToMac, pcModifiersToMac } from "../app/protocol.js";

// The C++ codec's tests read the same file. A message's fields are in wire order.
const vectors = JSON.parse(
  readFileSync(new URL("../../proto/tests/vectors.json", import.meta.url)));

const READ_BY_THE_PAGE =
  ["DisplayList", "Pong", "Notice", "HostInfo", "Wallpaper", "KeyboardLayout"];
/** The page words some refusals more briefly than the program does. */
const PAGE_ERRORS = {
  "invalid displayInfo.isMain: 2": /bad bool/,
  "invalid hostInfo.os: 2": /bad os/,
  "invalid UTF-8": TypeError,
  "1 trailing bytes": /trailing bytes/,
  "truncated frame": /truncated frame/,
};

const bytes = (hex) => Buffer.from(hex, "hex");

for (const { name, kind, hex, message, error } of vectors) {
  test(`shared vector: ${name}`, () => {
    if (error) {
      assert.throws(() => decode(bytes(hex)), PAGE_ERRORS[error]);
      return;
    }
    const { type, ...fields } = message;
    const isRead = READ_BY_THE_PAGE.includes(kind);
    if (isRead) {
      const decoded = decode(bytes(hex));
      assert.deepEqual(decoded.data ? { ...decoded, data: [...decoded.data] } : decoded, message);
    }
    if (!isRead || type in encode) {
      assert.equal(Buffer.from(encode[type](...Object.values(fields))).toString("hex"), hex);
    }
  });
}

test("a frame must be exactly as long as it says", () => {
  for (const hex of ["", "0202", "02030000000000", "02010000000000"]) {
    assert.throws(() => decode(bytes(hex)), /bad frame length/, hex);
  }
});

test("a kind that the page does not read comes back as its number", () => {
  assert.deepEqual(decode(bytes("1200000000")), { type: 0x12 });
});

test("a string's limit is counted in bytes", () => {
  assert.equal(encode.text("a".repeat(65535)).length, 5 + 2 + 65535);
  assert.throws(() => encode.text("ñ".repeat(32768)), /string too long/);
});

test("an unknown action has a value that no host accepts", () => {
  assert.equal(encode.action("reboot").at(-1), 255);
});

test("key codes map to their USB usages", () => {
  const usages = {
    KeyZ: 0x1d, Digit1: 0x1e, Digit0: 0x27, Enter: 0x28, Backslash: 0x31, Semicolon: 0x33,
    CapsLock: 0x39, F1: 0x3a, F12: 0x45, Delete: 0x4c, ArrowRight: 0x4f, ArrowUp: 0x52,
    NumLock: 0x53, NumpadEnter: 0x58, Numpad1: 0x59, Numpad0: 0x62, NumpadDecimal: 0x63,
    ContextMenu: 0x65, NumpadEqual: 0x67, F13: 0x68, F20: 0x6f, IntlYen: 0x89, Lang2: 0x91,
    ControlLeft: 0xe0, MetaRight: 0xe7, OSLeft: 0xe3, OSRight: 0xe7,
    F21: undefined, AudioVolumeUp: undefined, constructor: undefined,
  };
  for (const [code, usage] of Object.entries(usages)) assert.equal(hidUsage(code), usage, code);
});

test("toward a Mac, Control and Command change places and nothing else does", () => {
  assert.deepEqual([0xe0, 0xe3, 0xe4, 0xe7, 0xe2].map(pcKeyToMac), [0xe3, 0xe0, 0xe7, 0xe4, 0xe2]);
  assert.deepEqual([3, 8, 10, 21].map(pcModifiersToMac), [9, 2, 10, 21]);
});
