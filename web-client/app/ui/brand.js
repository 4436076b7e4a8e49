// The product's mark, a T of five tiles: in colour, and as a glyph in the text's colour.

import { html } from "./markup.js";

const TILES = [[0, 0], [6, 0], [12, 0], [6, 6], [6, 12]];

export function brandMark() {
  return html`<img class="brand-mark" src="ui/icon.svg" alt="">`;
}

export function brandGlyph() {
  const tiles = TILES.map(([x, y]) => html`<rect x="${x}" y="${y}" width="5" height="5" rx="1"/>`);
  return html`<svg class="brand-glyph" viewBox="0 0 17 17" aria-hidden="true">${tiles}</svg>`;
}
