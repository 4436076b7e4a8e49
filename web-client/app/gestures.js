// Turns fingers on the picture into the host's pointer: a tap clicks, a hold right-clicks, a drag
// drags, two fingers scroll, and a pinch zooms the local view.

import { MouseButton, ScrollPhase } from "./protocol.js";

const DRAG_ABOVE_PX = 10;
const TAP_WITHIN_MS = 300;
const HOLD_MS = 500;
/** The change in the distance between two fingers that turns a scroll into a pinch. */
const PINCH_ABOVE = 0.15;

export function onPicture({ left, top, width, height }, x, y) {
  return x >= left && x <= left + width && y >= top && y <= top + height;
}

const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);

/**
 * A gesture is in one of the states "idle", "pending" (one finger that has not moved), "drag",
 * "scroll", "zoom" and "off" (nothing more happens until every finger is lifted).
 */
export class Gestures {
  #pointer;
  #settings;
  #onPinch;
  #fingers = new Map();
  #gesture = { state: "idle" };
  #holdTimer = null;

  /**
   * `pointer` is a RemotePointer and `settings()` gives the input settings. `onPinch(from, to)`
   * gets the two fingers' span {x, y, length} before and after each move of a pinch.
   */
  constructor({ pointer, settings, onPinch }) {
    this.#pointer = pointer;
    this.#settings = settings;
    this.#onPinch = onPinch;
  }

  /** A finger is {id, x, y, time}: window coordinates, and milliseconds. */
  down(finger) {
    this.#fingers.set(finger.id, finger);
    const { state } = this.#gesture;
    if (state === "idle") {
      this.#begin(finger);
    } else if (state === "pending" || state === "drag") {
      this.#become({ state: "scroll", began: false, span: this.#span() });
    }
  }

  move(finger) {
    const before = this.#fingers.get(finger.id);
    if (!before) return;
    this.#fingers.set(finger.id, finger);
    const travel = { x: finger.x - before.x, y: finger.y - before.y };

    if (this.#gesture.state === "pending") {
      if (distance(finger, this.#gesture.start) > DRAG_ABOVE_PX) this.#beginDrag();
    } else if (this.#gesture.state === "scroll") {
      const change = Math.abs(this.#span().length / this.#gesture.span.length - 1);
      if (change > PINCH_ABOVE) this.#become({ state: "zoom", span: this.#gesture.span });
    }

    switch (this.#gesture.state) {
      case "drag": return this.#drag(finger, travel);
      case "scroll": return this.#scroll(travel);
      case "zoom": return this.#pinch();
    }
  }

  up(finger) {
    if (!this.#fingers.delete(finger.id)) return;
    const { state, start } = this.#gesture;
    if (state === "pending" && finger.time - start.time <= TAP_WITHIN_MS) {
      this.#pointer.click(MouseButton.left);
    }
    this.#become({ state: this.#fingers.size > 0 ? "off" : "idle" });
  }

  cancel() {
    this.#fingers.clear();
    this.#become({ state: "idle" }, ScrollPhase.cancelled);
  }

  /** Changes state, first ending whatever the old state had begun on the host. */
  #become(next, scrollEnd = ScrollPhase.ended) {
    clearTimeout(this.#holdTimer);
    const { state, direct, began } = this.#gesture;
    if (state === "drag" && direct) this.#pointer.release(MouseButton.left);
    if (state === "scroll" && began) this.#pointer.scroll(0, 0, scrollEnd);
    this.#gesture = next;
  }

  #begin(finger) {
    const direct = this.#settings().pointerMode.touch === "direct";
    if (direct && !this.#pointer.isOnPicture(finger)) {
      this.#become({ state: "off" });
      return;
    }
    if (direct) this.#pointer.moveTo(finger);
    this.#become({ state: "pending", direct, start: finger });
    this.#holdTimer = setTimeout(() => {
      this.#pointer.click(MouseButton.right);
      this.#become({ state: "off" });
    }, HOLD_MS);
  }

  #beginDrag() {
    const { direct } = this.#gesture;
    this.#become({ state: "drag", direct });
    if (direct) this.#pointer.press(MouseButton.left);
  }

  #drag(finger, travel) {
    if (this.#gesture.direct) this.#pointer.moveTo(finger);
    else this.#pointer.moveBy(travel, this.#settings().trackpadSpeed);
  }

  #scroll(travel) {
    const { scrollSpeed, naturalScroll } = this.#settings();
    // Each of the two fingers reports its own travel, so each counts half.
    const factor = (naturalScroll ? scrollSpeed : -scrollSpeed) / 2;
    const phase = this.#gesture.began ? ScrollPhase.changed : ScrollPhase.began;
    this.#gesture.began = true;
    this.#pointer.scroll(travel.x * factor, travel.y * factor, phase);
  }

  #pinch() {
    const span = this.#span();
    this.#onPinch(this.#gesture.span, span);
    this.#gesture.span = span;
  }

  #span() {
    const [a, b] = this.#fingers.values();
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, length: Math.max(distance(a, b), 1) };
  }
}
