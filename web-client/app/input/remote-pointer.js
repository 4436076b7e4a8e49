// The host's pointer, driven in window coordinates by the mouse, the wheel and the gestures.
// Remembers every button that it pressed, so that none stays down over there.

import { onPicture } from "../gestures.js";
import { clamp } from "../numbers.js";
import { ScrollPhase, encode } from "../protocol.js";

/** Pixels per unit of a wheel event, by its `deltaMode`: pixels, lines, pages. */
const WHEEL_UNIT_PX = [1, 40, 400];
const WHEEL_IN_PIXELS = 0;
const WHEEL_RESTS_AFTER_MS = 120;

export class RemotePointer {
  /** The last position sent, from 0 to 1 across the picture. */
  position = { x: 0.5, y: 0.5 };

  #pressedButtons = new Set();
  #wheelTimer = null;
  #send;
  #latches;
  #contentRect;
  #onMove;

  /** `contentRect()` gives the picture's rectangle in the window. */
  constructor({ send, latches, contentRect, onMove }) {
    this.#send = send;
    this.#latches = latches;
    this.#contentRect = contentRect;
    this.#onMove = onMove;
  }

  isOnPicture({ x, y }) {
    return onPicture(this.#contentRect(), x, y);
  }

  moveTo({ x, y }) {
    const { left, top, width, height } = this.#contentRect();
    this.#move((x - left) / width, (y - top) / height);
  }

  /**
   * As `moveTo`, but exact to the pixel. A host takes 0 for its first pixel and 1 for its last, and
   * rounds down in between: a plain fraction of the width would fall one short and never reach the
   * far edges.
   */
  aimAt({ x, y }) {
    const { left, top, width, height } = this.#contentRect();
    this.#move((x - left + 0.5) / (width - 1), (y - top + 0.5) / (height - 1));
  }

  moveBy(travel, speed) {
    const { width, height } = this.#contentRect();
    const { x, y } = this.position;
    this.#move(x + (travel.x * speed) / width, y + (travel.y * speed) / height);
  }

  press(button) {
    this.#pressedButtons.add(button);
    this.#latches.apply();
    this.#send(encode.pointerButton(button, true));
  }

  release(button) {
    if (!this.#pressedButtons.delete(button)) return;
    this.#send(encode.pointerButton(button, false));
    this.#latches.release();
  }

  click(button) {
    this.press(button);
    this.release(button);
  }

  releaseButtons() {
    for (const button of this.#pressedButtons) this.release(button);
  }

  scroll(dx, dy, phase) {
    this.#send(encode.scroll(dx, dy, phase));
  }

  /** Wheel events in pixels run together into one gesture; lines and pages stand alone. */
  wheel({ deltaX, deltaY, deltaMode }, speed) {
    const factor = -WHEEL_UNIT_PX[deltaMode] * speed;
    const phase = deltaMode === WHEEL_IN_PIXELS ? this.#prolongWheelGesture() : ScrollPhase.none;
    this.scroll(deltaX * factor, deltaY * factor, phase);
  }

  #prolongWheelGesture() {
    const phase = this.#wheelTimer === null ? ScrollPhase.began : ScrollPhase.changed;
    clearTimeout(this.#wheelTimer);
    this.#wheelTimer = setTimeout(() => {
      this.#wheelTimer = null;
      this.scroll(0, 0, ScrollPhase.ended);
    }, WHEEL_RESTS_AFTER_MS);
    return phase;
  }

  #move(x, y) {
    this.position = { x: clamp(x, 0, 1), y: clamp(y, 0, 1) };
    this.#send(encode.pointerMove(this.position.x, this.position.y));
    this.#onMove();
  }
}
