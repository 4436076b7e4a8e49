// Dragging the control strip by its handle to another edge of the window.

import { preferences } from "../preferences.js";
import { droppedAt, keptInside } from "../strip-placement.js";

const DRAG_FROM_PX = 4;
const SETTLING = { duration: 300, easing: "cubic-bezier(.2, .8, .2, 1)" };

export function windowSize() {
  return { width: innerWidth, height: innerHeight };
}

/** Sets those of an element's left, top, width and height that `box` has. */
export function setBox(element, box) {
  for (const [side, pixels] of Object.entries(box)) element.style[side] = `${Math.round(pixels)}px`;
}

/** Glides from where the strip was let go to where `place` puts it. */
function settle(element, place) {
  const { left, top } = element.style;
  place();
  if (matchMedia("(prefers-reduced-motion: reduce)").matches) return;
  element.animate([{ left, top }, { left: element.style.left, top: element.style.top }], SETTLING);
}

export function makeDraggable(strip, handle) {
  const { element } = strip;
  /** Where the press was, in the window and within the handle; null without one. */
  let press = null;

  function follow({ clientX, clientY }) {
    const left = clientX - press.inHandle.x - handle.offsetLeft;
    const top = clientY - press.inHandle.y - handle.offsetTop;
    const size = { width: element.offsetWidth, height: element.offsetHeight };
    setBox(element, keptInside({ left, top, ...size }, windowSize()));
  }

  function letGo(placement) {
    press = null;
    if (!strip.dragging) return;
    strip.dragging = false;
    settle(element, () => strip.save(placement));
  }

  handle.addEventListener("pointerdown", ({ button, pointerId, clientX: x, clientY: y }) => {
    if (button !== 0) return;
    const { left, top } = handle.getBoundingClientRect();
    press = { x, y, inHandle: { x: x - left, y: y - top } };
    handle.setPointerCapture(pointerId);
  });

  handle.addEventListener("pointermove", (event) => {
    if (!press) return;
    if (!strip.dragging) {
      if (Math.hypot(event.clientX - press.x, event.clientY - press.y) < DRAG_FROM_PX) return;
      strip.dragging = true;
      if (preferences.strip.docked) strip.save({ docked: false });
    }
    follow(event);
  });

  handle.addEventListener("pointerup", ({ clientX: x, clientY: y }) => {
    letGo(droppedAt({ x, y }, element.getBoundingClientRect(), windowSize()));
  });
  handle.addEventListener("pointercancel", () => letGo({}));
}
