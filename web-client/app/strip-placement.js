// Where the control strip and its tab sit. Sizes are {width, height} in CSS pixels; a placement is
// the stored {edge, position, docked}.

import { clamp } from "./numbers.js";

const MARGIN = 8;
/** The room that the strip leaves in each corner, where the host keeps its own controls. */
const CORNER = 44;
const TAB = { length: 88, depth: 44 };
/** The smallest window in which the strip stands at the side by default. */
const ROOMY = { width: 600, height: 560 };

export function effectiveEdge({ edge, docked }, area) {
  if (docked) return "bottom";
  const roomy = area.width >= ROOMY.width && area.height >= ROOMY.height;
  return edge ?? (roomy ? "leading" : "bottom");
}

export function isVertical(edge) {
  return edge === "leading" || edge === "trailing";
}

/** The corner {left, top} of a box that stands `gap` from an edge, centred on `centre` along it. */
function againstEdge(edge, centre, gap, box, area) {
  if (isVertical(edge)) {
    const left = edge === "leading" ? gap : area.width - box.width - gap;
    return { left, top: centre - box.height / 2 };
  }
  const top = edge === "top" ? gap : area.height - box.height - gap;
  return { left: centre - box.width / 2, top };
}

/** The floating strip's {left, top} and its tab's {left, top, width, height}. */
export function floatingLayout(edge, position, strip, area) {
  const along = isVertical(edge) ? "height" : "width";
  const across = isVertical(edge) ? "width" : "height";
  const least = CORNER + MARGIN + strip[along] / 2;
  const most = area[along] - least;
  const centre = least > most ? area[along] / 2 : clamp(area[along] * position, least, most);
  const tab = { [along]: TAB.length, [across]: TAB.depth };
  return {
    strip: againstEdge(edge, centre, MARGIN, strip, area),
    tab: { ...tab, ...againstEdge(edge, centre, 0, tab, area) },
  };
}

/** Keeps a dragged strip, given as {left, top, width, height}, inside the window. */
export function keptInside({ left, top, width, height }, area) {
  return {
    left: clamp(left, MARGIN, area.width - width - MARGIN),
    top: clamp(top, MARGIN, area.height - height - MARGIN),
  };
}

/** The placement of a strip that was let go with the pointer at {x, y}. */
export function droppedAt({ x, y }, strip, area) {
  const distances = { leading: x, trailing: area.width - x, top: y, bottom: area.height - y };
  const edge = Object.keys(distances)
    .reduce((nearest, other) => (distances[other] < distances[nearest] ? other : nearest));
  const position = isVertical(edge)
    ? (strip.top + strip.height / 2) / area.height
    : (strip.left + strip.width / 2) / area.width;
  return { edge, position: clamp(position, 0, 1), docked: false };
}
