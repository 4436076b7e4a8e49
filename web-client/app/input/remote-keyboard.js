// The host's keyboard. Remembers every key that it pressed, so that none stays down over there.

import { Modifier, encode, hidUsage, pcKeyToMac, pcModifiersToMac } from "../protocol.js";

const isModifier = (code) => /^(Meta|OS|Alt|Control|Shift)/.test(code);
const isMeta = (code) => /^(Meta|OS)/.test(code);

/** The flag of a key or pointer event that shows a modifier key held. */
const FLAGS = ["shiftKey", "ctrlKey", "altKey", "metaKey"];
const flagOf = (code) =>
  code.startsWith("Shift") ? "shiftKey"
  : code.startsWith("Control") ? "ctrlKey"
  : code.startsWith("Alt") ? "altKey"
  : "metaKey";

/**
 * How long a modifier stays down without a word that it still is. The host keeps the same rule,
 * with the same time, for the keys' modifiers that it is sent.
 */
const LONGEST_UNCONFIRMED_HOLD_MS = 10_000;

export class RemoteKeyboard {
  /** By event code: the usage that was sent for the key, and when it was last seen held. */
  #pressedKeys = new Map();
  /** The modifier keys whose flag the events have been seen to follow. */
  #flagged = new Set();
  #send;
  #latches;
  #swapsForMac;
  #now;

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
    this.heed(event);
    const pressed = this.#pressedKeys.get(event.code);
    if (pressed) pressed.seenAt = this.#now();
    if (event.repeat || pressed) return true;

    if (!isModifier(event.code)) this.#latches.apply();
    const sent = this.#swapsForMac() ? pcKeyToMac(usage) : usage;
    this.#pressedKeys.set(event.code, { sent, seenAt: this.#now() });
    this.#send(encode.key(sent, true, this.#mask(event)));
    return true;
  }

  /** True when the key was down on the host. */
  up(event) {
    this.heed(event);
    const pressed = this.#pressedKeys.get(event.code);
    if (pressed) {
      this.#pressedKeys.delete(event.code);
      this.#send(encode.key(pressed.sent, false, this.#mask(event)));
      if (!isModifier(event.code)) this.#latches.release();
    }
    // Some systems never report the release of keys that went up while Meta was down, even when
    // the host has let go of Meta already.
    if (isMeta(event.code)) this.releaseKeys((code) => !isModifier(code));
    return pressed !== undefined;
  }

  tapKey(usage) {
    this.#releaseUnconfirmed(this.#now());
    this.#latches.apply();
    this.#send(encode.key(usage, true, this.#latches.mask));
    this.#send(encode.key(usage, false, this.#latches.mask));
    this.#latches.release();
  }

  releaseKeys(matches = () => true) {
    for (const code of [...this.#pressedKeys.keys()].filter(matches)) this.#lift(code);
  }

  /**
   * Each key or pointer event tells which modifiers are held, ahead of what it does. A remembered
   * modifier key that it shows up, the desktop having kept the release for itself, is let go at
   * once, where the events are known to follow that key: an event can have a flag for another
   * reason, or lack it when the layout moves the key. The rest go once too long has passed since
   * anything showed them held, as a Meta key in a web view that never sets `metaKey`. The
   * modifiers latched at the strip are not the keyboard's, and stay.
   */
  heed(event) {
    const now = this.#now();
    const held = [...this.#pressedKeys.keys()].filter(isModifier);
    this.#learnFlag(event, held);
    for (const code of held) {
      // Its own event may show it either way, with the state before it or after.
      if (code === event.code) continue;
      if (event[flagOf(code)]) {
        this.#pressedKeys.get(code).seenAt = now;
      } else if (this.#flagged.has(code)) {
        this.#lift(code);
      }
    }
    this.#releaseUnconfirmed(now);
  }

  /**
   * A flag follows a modifier key once it alone shows while that key alone is held, at an event
   * that is no modifier's own.
   */
  #learnFlag(event, held) {
    const flags = FLAGS.filter((flag) => event[flag]);
    if (isModifier(event.code ?? "") || held.length !== 1 || flags.length !== 1) return;
    if (flags[0] === flagOf(held[0])) this.#flagged.add(held[0]);
  }

  #releaseUnconfirmed(now) {
    this.releaseKeys((code) =>
      isModifier(code) && now - this.#pressedKeys.get(code).seenAt >= LONGEST_UNCONFIRMED_HOLD_MS);
  }

  #lift(code) {
    this.#send(encode.key(this.#pressedKeys.get(code).sent, false, 0));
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
