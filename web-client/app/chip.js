// The connection chip of the control strip. Its functions take {route, rtt, slow}, with `rtt` in
// milliseconds and null until it has been measured.

import { chipNumber } from "./readout.js";
import { LOCAL_ROUTE } from "./session.js";
import { lang, t } from "./strings.js";
import { html } from "./ui/markup.js";

const ENDS = html`<circle cx="3.5" cy="12" r="1.5"/><circle cx="20.5" cy="12" r="1.5"/>`;
const GLYPHS = {
  lan: html`<path d="M2.5 9.5a14 14 0 0 1 19 0M6 13.2a9 9 0 0 1 12 0"/>
    <circle cx="12" cy="17.5" r="1.5"/>`,
  direct: html`${ENDS}<path d="M5 12h14"/>`,
  relay: html`${ENDS}<path d="M5 12h4m6 0h4M9 9h6v6H9z"/>`,
  idle: html`${ENDS}<path d="M8.5 12h.01M12 12h.01M15.5 12h.01"/>`,
};
const SLOW_BADGE = html`
  <svg class="slow-badge" viewBox="0 0 12 12"><path d="M6 1l5.5 10H.5zM6 5v2m0 2v.01"/></svg>`;

/** {glyph, name} of the way that the connection goes. */
export function chipRoute({ route, rtt }) {
  if (rtt == null) return { glyph: "idle", name: t("Connecting") };
  if (route === LOCAL_ROUTE) return { glyph: "lan", name: t("Local network") };
  if (route?.startsWith("TURN")) return { glyph: "relay", name: t("Relay") };
  return { glyph: "direct", name: route || t("Direct") };
}

/** The chip's content in one of the layouts "full", "compact" and "vertical". */
export function chipMarkup(link, layout) {
  const { glyph, name } = chipRoute(link);
  return html`
    <span class="glyph" aria-hidden="true">
      <svg class="icon" viewBox="0 0 24 24">${GLYPHS[glyph]}</svg>
      ${link.slow && link.rtt != null && SLOW_BADGE}
    </span>
    <span class="reading" aria-hidden="true">
      <span class="time"><b>${chipNumber(link.rtt)}</b> <small>ms</small></span>
      ${layout === "full" && html`<span class="route-name">${name}</span>`}
    </span>`;
}

/** Says nothing of lost frames: a share of them needs the frame rate, which the page never has. */
export function chipSpoken(link, hostName) {
  if (link.rtt == null) return t("Connecting to “{name}”", { name: hostName });
  return [
    link.slow ? t("Slow connection") : t("Connection"),
    chipRoute(link).name.toLocaleLowerCase(lang),
    t("{n} milliseconds", { n: Math.round(link.rtt) }),
  ].join(", ");
}

export function chipHover(link) {
  const { name } = chipRoute(link);
  return link.rtt == null ? name : t("{route} · encrypted", { route: name });
}
