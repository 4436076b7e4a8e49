// The icons: round-ended strokes, 2 wide, on a grid of 24 by 24.

import { html } from "./markup.js";

const circle = (x, y, r) => `M${x - r} ${y}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0`;
const dots = (...points) => points.map(([x, y]) => `M${x} ${y}h.01`).join("");

function box(x, y, width, height, r = 2) {
  const corner = (dx, dy) => `a${r} ${r} 0 0 1 ${dx * r} ${dy * r}`;
  const [w, h] = [width - 2 * r, height - 2 * r];
  return `M${x + r} ${y}h${w}${corner(1, 1)}v${h}${corner(-1, 1)}` +
    `h${-w}${corner(-1, -1)}v${-h}${corner(1, -1)}z`;
}

/** The outline of a cog: eight teeth, each with two corners at its tip and two at its root. */
function cog() {
  const tooth = [[-15, 7.4], [-9, 10], [9, 10], [15, 7.4]];
  const corners = [0, 45, 90, 135, 180, 225, 270, 315].flatMap((middle) =>
    tooth.map(([offset, radius]) => {
      const angle = ((middle + offset) * Math.PI) / 180;
      return [Math.cos(angle), Math.sin(angle)].map((unit) => (12 + unit * radius).toFixed(2));
    }));
  return `M${corners.join(" ")}z`;
}

const SPEAKER = "M3 9.5h3.5L11 5v14l-4.5-4.5H3z";
const WIFI_CORE = `M8.9 16.2a4.6 4.6 0 0 1 6.2 0${dots([12, 19.8])}`;

const PATHS = {
  "activity": "M2 12h4l3-8 6 16 3-8h4",
  "app-window": `${box(2, 4, 20, 16)}M2 9h20${dots([5.5, 6.5], [8.5, 6.5])}`,
  "arrow-left": "M20 12H4m6.5-6.5L4 12l6.5 6.5",
  "arrow-right": "M4 12h16m-6.5-6.5L20 12l-6.5 6.5",
  "check": "M4.5 12.5l5 5 10-11",
  "chevron-down": "M5.5 9l6.5 6.5L18.5 9",
  "chevron-left": "M15 5.5L8.5 12l6.5 6.5",
  "clipboard-paste": `${box(7, 2, 8, 4, 1)}M7 4H5.5a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2H13` +
    "M15 4h1.5a2 2 0 0 1 2 2v2.5M11 15.5h10.5M18 12l3.5 3.5L18 19",
  "command": "M9 9H6.5A2.5 2.5 0 1 1 9 6.5v11A2.5 2.5 0 1 1 6.5 15h11a2.5 2.5 0 1 1-2.5 2.5v-11" +
    "A2.5 2.5 0 1 1 17.5 9z",
  "ellipsis": [5, 12, 19].map((x) => circle(x, 12, 0.9)).join(""),
  "eye": `M2 12q3.7-7 10-7t10 7q-3.7 7-10 7T2 12z${circle(12, 12, 3)}`,
  "gauge": "M4 19a9.8 9.8 0 1 1 16 0M12 13.5l4.5-5",
  "globe": `${circle(12, 12, 9.5)}M2.5 12h19M12 2.5q-8 9.5 0 19q8-9.5 0-19`,
  "grip-vertical": [5.5, 12, 18.5].map((y) => circle(9, y, 0.6) + circle(15, y, 0.6)).join(""),
  "hand": "M7 14V6a1.6 1.6 0 0 1 3.2 0v5V4a1.6 1.6 0 0 1 3.2 0v7V5a1.6 1.6 0 0 1 3.2 0v6V8" +
    "a1.6 1.6 0 0 1 3.2 0v7c0 4-2.5 7-6.5 7S8 20.5 3.5 14.5c-1-1.7 1-3 2.3-1.7z",
  "info": `${circle(12, 12, 9.5)}M12 11.5v5${dots([12, 7.8])}`,
  "key-round": `${circle(15.5, 8.5, 5.5)}M11.5 12.5L3 21m3-3l2.5 2.5${dots([16.5, 7.5])}`,
  "keyboard": `${box(2, 5, 20, 14)}M8 15h8${dots([6, 10], [10, 10], [14, 10], [18, 10])}`,
  "laptop": "M4.5 16V7a2 2 0 0 1 2-2h11a2 2 0 0 1 2 2v9zM2 19.5h20",
  "loader": "M12 2.5v4m0 11v4M2.5 12h4m11 0h4M5.3 5.3l2.8 2.8m7.8 7.8l2.8 2.8M5.3 18.7l2.8-2.8" +
    "m7.8-7.8l2.8-2.8",
  "log-out": "M10 3.5H5.5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2H10M9.5 12H21m-4.5-4.5L21 12l-4.5 4.5",
  "mail": `${box(2.5, 4.5, 19, 15)}M3 7.5l9 6 9-6`,
  "maximize": "M3.5 9V5.5a2 2 0 0 1 2-2H9m6 0h3.5a2 2 0 0 1 2 2V9m0 6v3.5a2 2 0 0 1-2 2H15" +
    "m-6 0H5.5a2 2 0 0 1-2-2V15",
  "monitor": `${box(2.5, 3.5, 19, 13)}M12 16.5v4m-4 0h8`,
  "monitor-smartphone": "M18.5 7.5V6a2 2 0 0 0-2-2h-12a2 2 0 0 0-2 2v7a2 2 0 0 0 2 2h7" +
    `M9 15v4m-3 0h5.5${box(15, 11, 7, 10.5, 1.5)}`,
  "moon": "M10.5 3.2A9 9 0 1 0 20.8 13.5A7.5 7.5 0 0 1 10.5 3.2z",
  "mouse-pointer-2": "M4 4l16.5 6.5-7.5 2.5-2.5 7.5z",
  "pencil": "M3 21l1.2-5.2L16.3 3.7a2.8 2.8 0 0 1 4 4L8.2 19.8zM14.5 5.5l4 4",
  "plus": "M12 4.5v15M4.5 12h15",
  "power": "M12 2.5v9M6.8 6.3a8.3 8.3 0 1 0 10.4 0",
  "qr-code": `${box(3, 3, 7, 7, 1.5)}${box(14, 3, 7, 7, 1.5)}${box(3, 14, 7, 7, 1.5)}` +
    `M14 17v-3h3m4 3.5V21h-3.5${dots([21, 14], [14, 21], [17.5, 17.5])}`,
  "rotate-cw": "M20.3 14A8.5 8.5 0 1 1 18 6l2.5 2.5m0-5v5h-5",
  "search": `${circle(10.5, 10.5, 7)}M15.5 15.5L21 21`,
  "settings": cog() + circle(12, 12, 3),
  "shield-check": "M12 2.5l8 3V12c0 5-3.5 8-8 9.5C7.5 20 4 17 4 12V5.5zM8.7 12l2.3 2.3 4.3-4.6",
  "trash-2": "M3.5 6.5h17M9 6.5v-3h6v3M5.5 6.5l1 14.5h11l1-14.5M10 11v6m4-6v6",
  "triangle-alert": "M10.3 4.2a2 2 0 0 1 3.4 0l7.9 13.5a2 2 0 0 1-1.7 3H4.1a2 2 0 0 1-1.7-3z" +
    `M12 9.3v4${dots([12, 17])}`,
  "volume-2": `${SPEAKER}M15 9a4.5 4.5 0 0 1 0 6m3.3-9.3a9 9 0 0 1 0 12.6`,
  "volume-x": `${SPEAKER}M15.5 9.3l5.5 5.4m0-5.4l-5.5 5.4`,
  "wifi": `M2.5 9a14 14 0 0 1 19 0M5.7 12.6a9.3 9.3 0 0 1 12.6 0${WIFI_CORE}`,
  "wifi-off": "M2.5 9a14 14 0 0 1 4-2.6m4.5-1.1A14 14 0 0 1 21.5 9" +
    `M5.7 12.6a9.3 9.3 0 0 1 4.6-2.3m6 .9l2 1.4M3 3l18 18${WIFI_CORE}`,
  "x": "M6 6l12 12m0-12L6 18",
  "zap": "M13.5 2.5L4 14h7.5l-1 7.5L20 10h-7.5z",
};

/** An inline icon; decoration only, unless it is given a label. */
export function icon(name, label) {
  const meaning = label ? html`role="img" aria-label="${label}"` : html`aria-hidden="true"`;
  const path = html`<path d="${PATHS[name]}"/>`;
  return html`<svg class="icon icon-${name}" viewBox="0 0 24 24" ${meaning}>${path}</svg>`;
}
