// The brand's loader: four growing dots that appear one after another.

import { html } from "./markup.js";

export function vemlin() {
  return html`
    <svg class="vemlin" viewBox="0 0 40 16" aria-hidden="true">
      <circle cx="2.5" cy="8" r="2"/><circle cx="10" cy="8" r="3"/>
      <circle cx="20" cy="8" r="4.2"/><circle cx="33.5" cy="8" r="6"/>
    </svg>`;
}
