// Modifier keys held for the user. A tap latches one for the next key or click; a double tap locks
// it down until it is tapped again.

import { Modifier, encode } from "../protocol.js";

/** The modifier bit of each key that can be latched, by HID usage. */
export const MODIFIERS = new Map([
  [0xe3, Modifier.command],
  [0xe2, Modifier.option],
  [0xe0, Modifier.control],
  [0xe1, Modifier.shift],
]);

const DOUBLE_TAP_WITHIN_MS = 350;

export class Latches {
  /** By HID usage: {locked, isDown, tappedAt}, where `isDown` is the key's state on the host. */
  #held = new Map();
  #send;

  constructor(send) {
    this.#send = send;
  }

  get mask() {
    return [...this.#held.keys()].reduce((mask, usage) => mask | MODIFIERS.get(usage), 0);
  }

  tap(usage, now) {
    const latch = this.#held.get(usage);
    if (!latch) {
      this.#held.set(usage, { locked: false, isDown: false, tappedAt: now });
    } else if (!latch.locked && now - latch.tappedAt <= DOUBLE_TAP_WITHIN_MS) {
      latch.locked = true;
      this.#press(usage);
    } else {
      this.#clear(usage);
    }
  }

  /** Before a key or a click. */
  apply() {
    for (const usage of this.#held.keys()) this.#press(usage);
  }

  /** After a key or a click. */
  release() {
    for (const [usage, { locked, isDown }] of this.#held) {
      if (isDown && !locked) this.#clear(usage);
    }
  }

  releaseAll() {
    for (const [usage, { isDown }] of this.#held) {
      if (isDown) this.#send(encode.key(usage, false, 0));
    }
    this.#held.clear();
  }

  #press(usage) {
    const latch = this.#held.get(usage);
    if (latch.isDown) return;
    latch.isDown = true;
    this.#send(encode.key(usage, true, this.mask));
  }

  #clear(usage) {
    const { isDown } = this.#held.get(usage);
    this.#held.delete(usage);
    if (isDown) this.#send(encode.key(usage, false, this.mask));
  }
}
