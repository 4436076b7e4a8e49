// The card in the picture's corner with the connection's numbers, or just the word that it is slow.

import { RESERVED, fps, mbps, ms } from "../readout.js";
import { t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { fill, html } from "../ui/markup.js";

const SEPARATOR = html`<span class="separator" aria-hidden="true">·</span>`;

const value = (text, widest) => html`<b class="value" data-widest="${widest}">${text}</b>`;

function numbers(shown) {
  return html`
    <p>
      <span>RTT</span>${value(ms(shown.rtt), RESERVED.ms)}${SEPARATOR}
      <span>${t("Capture→display")}</span>${value(ms(shown.glass), RESERVED.ms)}${SEPARATOR}
      ${value(fps(shown.fps), RESERVED.fps)}${value(mbps(shown.mbps), RESERVED.mbps)}
    </p>`;
}

export function renderLatencyCard(card, { shown, slow }, showsNumbers) {
  card.toggleAttribute("hidden", !showsNumbers && !slow);
  fill(card, html`
    ${showsNumbers && numbers(shown)}
    ${slow && html`<p class="slow">${icon("triangle-alert")}${t("Slow connection")}</p>`}`);
}
