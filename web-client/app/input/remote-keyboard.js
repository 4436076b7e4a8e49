// The host's keyboard. Remembers every key that it pressed, so that none stays down over there.

import { Modifier, encode, hidUsage, pcKeyToMac, pcModifiersToMac } from "../protocol.js";

const isModifier = (code) => /^(Meta|OS|Alt|Control|Shift)/.test(code);
const isMeta = (code) => /^(Meta|OS)/.test(code);

export class RemoteKeyboard {
  /** The usage that was sent for each event code held down. */
  #pressedKeys = new Map();
  #send;
  #latches;
  #swapsForMac;

  /** `swapsForMac()` tells whether Control and Command change places. */
  constructor({ send, latches, swapsForMac }) {
    this.#send = send;
    this.#latches = latches;
    this.#swapsForMac = swapsForMac;
  }

  /** True when the key is one that hosts know. Repeats are not sent: the host makes its own. */
  down(event) {
    const usage = hidUsage(event.code);
    if (usage === undefined) return false;
    if (event.repeat || this.#pressedKeys.has(event.code)) return true;

    if (!isModifier(event.code)) this.#latches.apply();
    const sent = this.#swapsForMac() ? pcKeyToMac(usage) : usage;
    this.#pressedKeys.set(event.code, sent);
    this.#send(encode.key(sent, true, this.#mask(event)));
    return true;
  }

  /** True when the key was down on the host. */
  up(event) {
    const sent = this.#pressedKeys.get(event.code);
    if (sent === undefined) return false;
    this.#pressedKeys.delete(event.code);
    this.#send(encode.key(sent, false, this.#mask(event)));
    if (!isModifier(event.code)) this.#latches.release();
    // Some systems never report the release of keys that went up while Meta was down.
    if (isMeta(event.code)) this.releaseKeys((code) => !isModifier(code));
    return true;
  }

  tapKey(usage) {
    this.#latches.apply();
    this.#send(encode.key(usage, true, this.#latches.mask));
    this.#send(encode.key(usage, false, this.#latches.mask));
    this.#latches.release();
  }

  releaseKeys(matches = () => true) {
    for (const code of [...this.#pressedKeys.keys()].filter(matches)) this.#lift(code, 0);
  }

  #lift(code, mask) {
    this.#send(encode.key(this.#pressedKeys.get(code), false, mask));
    this.#pressedKeys.delete(code);
  }

  #mask(event) {
    const held =
      (event.shiftKey ? Modifier.shift : 0) |
      (event.ctrlKey ? Modifier.control : 0) |
      (event.altKey ? Modifier.option : 0) |
      (event.metaKey || this.#metaHeld() ? Modifier.command : 0) |
      (event.getModifierState("CapsLock") ? Modifier.capsLock : 0);
    return (this.#swapsForMac() ? pcModifiersToMac(held) : held) | this.#latches.mask;
  }

  /** Some web views never set `metaKey`, so the keys held down tell instead. */
  #metaHeld() {
    return [...this.#pressedKeys.keys()].some(isMeta);
  }
}
