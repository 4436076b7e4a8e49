// The host's input devices, wired as the session view wires them, with what they send written out.

import { Latches } from "../../app/input/latches.js";
import { RemoteKeyboard } from "../../app/input/remote-keyboard.js";
import { RemotePointer } from "../../app/input/remote-pointer.js";

/** Letterboxed: there are 100 px of window on its left. */
const PICTURE = { left: 100, top: 0, width: 1000, height: 500 };

const PHASES = ["none", "began", "changed", "ended", "cancelled"];
const BUTTONS = ["left", "right", "middle"];

function describe(frame) {
  const payload = Buffer.from(frame.subarray(5));
  const pair = () => [0, 4].map((at) => Number(payload.readFloatLE(at).toFixed(3))).join(" ");
  const way = (isDown) => (isDown ? "down" : "up");
  switch (frame[0]) {
    case 0x20: return `move ${pair()}`;
    case 0x21: return `${BUTTONS[payload[0]]} ${way(payload[1])}`;
    case 0x22: return `scroll ${pair()} ${PHASES[payload[8]]}`;
    case 0x23: return `key ${payload.readUInt16LE().toString(16)} ${way(payload[2])} ${payload[3]}`;
    default: throw new Error(`not an input frame: ${frame}`);
  }
}

/** `clock.now` is the time in ms that the keyboard reads. */
export function inputDevices(swapsForMac = () => false) {
  const sent = [];
  const clock = { now: 0 };
  const send = (frame) => sent.push(describe(frame));
  const latches = new Latches(send);
  return {
    sent,
    latches,
    clock,
    keyboard: new RemoteKeyboard({ send, latches, swapsForMac, now: () => clock.now }),
    pointer: new RemotePointer({ send, latches, contentRect: () => PICTURE, onMove() {} }),
  };
}
