// The host's keyboard. Remembers every key that it pressed, so that none stays down over there.

import { Modifier, encode, hidUsage, pcKeyToMac, pcModifiersToMac } from "../protocol.js";

const isModifier = (code) => /^(Meta|OS|Alt|Control|Shift)/.test(code);
const isMeta = (code) => /^(Meta|OS)/.test(code);

/** The host lets go of every modifier when this long passes without a key from us. */
const HOST_RELEASES_MODIFIERS_AFTER_MS = 10_000;

export class RemoteKeyboard {
  /** The usage that was sent for each event code held down. */
  #pressedKeys = new Map();
  #send;
  #latches;
  #swapsForMac;
  #now;
  #lastKeyAt = 0;

  /** `swapsForMac()` tells whether Control and Command change places; `now()` is in ms. */
  constructor({ send, latches, swapsForMac, now }) {
    this.#send = send;
    this.#latches = latches;
    this.#swapsForMac = swapsForMac;
    this.#now = now;
  }

  /** True when the key is one that hosts know. Repeats are not sent: the host makes its own. */
  down(event) {
    const usage = hidUsage(event.code);
    if (usage === undefined) return false;
    if (event.repeat) return true;
    this.#followHostWatchdog();
    if (this.#pressedKeys.has(event.code)) return true;

    if (!isModifier(event.code)) this.#latches.apply();
    const sent = this.#swapsForMac() ? pcKeyToMac(usage) : usage;
    this.#pressedKeys.set(event.code, sent);
    this.#sendKey(sent, true, this.#mask(event));
    return true;
  }

  /** True when the key was down on the host. */
  up(event) {
    this.#followHostWatchdog();
    const sent = this.#pressedKeys.get(event.code);
    if (sent !== undefined) {
      this.#pressedKeys.delete(event.code);
      this.#sendKey(sent, false, this.#mask(event));
      if (!isModifier(event.code)) this.#latches.release();
    }
    // Some systems never report the release of keys that went up while Meta was down, even when
    // the host has let go of Meta already.
    if (isMeta(event.code)) this.releaseKeys((code) => !isModifier(code));
    return sent !== undefined;
  }

  tapKey(usage) {
    this.#followHostWatchdog();
    this.#latches.apply();
    this.#sendKey(usage, true, this.#latches.mask);
    this.#sendKey(usage, false, this.#latches.mask);
    this.#latches.release();
  }

  releaseKeys(matches = () => true) {
    for (const code of [...this.#pressedKeys.keys()].filter(matches)) this.#lift(code, 0);
  }

  #lift(code, mask) {
    this.#sendKey(this.#pressedKeys.get(code), false, mask);
    this.#pressedKeys.delete(code);
  }

  #sendKey(usage, isDown, mask) {
    this.#send(encode.key(usage, isDown, mask));
    this.#lastKeyAt = this.#now();
  }

  /**
   * The desktop may keep a modifier's release for itself, so the host lets go of its modifiers once
   * no key has come for a while. This does the same, and sends the releases to be sure of it:
   * a Meta held only here would put Command on every later key.
   */
  #followHostWatchdog() {
    if (this.#now() - this.#lastKeyAt < HOST_RELEASES_MODIFIERS_AFTER_MS) return;
    this.releaseKeys(isModifier);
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
