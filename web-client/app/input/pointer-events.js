// Hands the mouse, wheel and touch events over a live session's picture to the host's pointer.

import { preferences } from "../preferences.js";
import { MouseButton } from "../protocol.js";

/** The wire button for each of a mouse event's `button` numbers. */
const BUTTONS = [MouseButton.left, MouseButton.middle, MouseButton.right];

const hasCoarsePointer = matchMedia("(pointer: coarse)").matches;

const isMouse = (event) => event.pointerType === "mouse" && !hasCoarsePointer;
const pointOf = (event) => ({ x: event.clientX, y: event.clientY });
const fingerOf = (event) => ({ id: event.pointerId, time: event.timeStamp, ...pointOf(event) });

/** Listens for the pointers of a SessionView until `signal` aborts. */
export function listenForPointers(view, signal) {
  const { video, pointer, gestures, strip, keyboard } = view;
  // Every one also tells which modifiers are held, ahead of what it sends.
  const heeding = (listener) => (event) => {
    keyboard.heed(event);
    listener(event);
  };
  const on = (type, listener) =>
    video.addEventListener(type, heeding(listener), { passive: false, signal });
  const isLocked = () => document.pointerLockElement === video;

  on("pointerdown", (event) => {
    view.touching = !isMouse(event);
    view.focus();
    strip.show();
    if (!isLocked()) video.setPointerCapture(event.pointerId);
    if (view.touching) gestures.down(fingerOf(event));
  });

  on("pointermove", (event) => {
    if (!isMouse(event)) {
      gestures.move(fingerOf(event));
    } else if (isLocked()) {
      pointer.moveBy({ x: event.movementX, y: event.movementY }, preferences.trackpadSpeed);
    } else {
      pointer.aimAt(pointOf(event));
    }
  });

  on("pointerup", (event) => {
    if (!isMouse(event)) gestures.up(fingerOf(event));
    strip.show();
  });

  on("pointercancel", () => {
    gestures.cancel();
    pointer.releaseButtons();
  });

  // Buttons are read from mouse events: of several held at once, pointer events report only the
  // first press and the last release.
  on("mousedown", (event) => {
    event.preventDefault();
    if (view.touching) return;
    if (!isLocked()) {
      if (preferences.pointerMode.mouse === "trackpad") {
        video.requestPointerLock();
        return;
      }
      if (!pointer.isOnPicture(pointOf(event))) return;
      pointer.aimAt(pointOf(event));
    }
    if (event.button in BUTTONS) pointer.press(BUTTONS[event.button]);
  });

  window.addEventListener("mouseup", heeding((event) => {
    if (!view.touching) pointer.release(BUTTONS[event.button]);
  }), { signal });

  on("wheel", (event) => {
    event.preventDefault();
    pointer.wheel(event, preferences.scrollSpeed);
  });

  // Left alone, the engine would follow a touch with mouse and wheel events of its own making.
  on("touchstart", (event) => event.preventDefault());
  on("contextmenu", (event) => event.preventDefault());
  document.addEventListener("pointerlockchange", () => view.renderCursor(), { signal });
}
