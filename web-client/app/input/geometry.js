// Where the picture is within the video element, fitted and zoomed.

import { clamp } from "../numbers.js";

const MOST_ZOOM = 4;

export const NO_ZOOM = Object.freeze({ scale: 1, x: 0, y: 0 });

/** The largest rectangle of the picture's shape in the box, centred, as the program draws it. */
export function fitPicture(picture, box) {
  const scale = Math.min(box.width / picture.width, box.height / picture.height);
  const width = picture.width * scale;
  const height = picture.height * scale;
  return {
    left: box.left + (box.width - width) / 2,
    top: box.top + (box.height - height) / 2,
    width,
    height,
  };
}

/**
 * The zoom after two fingers moved from one span {x, y, length} to another. The point between them
 * stays between them, as far as the view still covers the stage.
 */
export function pinched(zoom, from, to, stage) {
  const scale = clamp((zoom.scale * to.length) / from.length, 1, MOST_ZOOM);
  const offset = (axis, length) =>
    clamp(to[axis] - ((from[axis] - zoom[axis]) * scale) / zoom.scale, length * (1 - scale), 0);
  return { scale, x: offset("x", stage.width), y: offset("y", stage.height) };
}
