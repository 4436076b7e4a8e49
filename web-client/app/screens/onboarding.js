// The first-run page: three steps towards the first paired computer.

import { DOWNLOAD_ADDRESS } from "../site.js";
import { t } from "../strings.js";
import { brandGlyph, brandMark } from "../ui/brand.js";
import { icon } from "../ui/icons.js";
import { el, html } from "../ui/markup.js";
import { vemlin } from "../ui/vemlin.js";
import { pairButton, settingsButton, showHome } from "./home-parts.js";

const STEPS = [
  {
    title: t("Install Tessary on the other computer"),
    text: t("On a Mac it lives in the menu bar; on a PC, in the tray."),
    chip: html`<span class="step-chip mono">${DOWNLOAD_ADDRESS}</span>`,
  },
  {
    title: t("Open Tessary’s pairing window there and click “Copy Link”"),
    text: t("In its menu, choose “Pair a Device…”."),
    chip: html`<span class="step-chip">${brandGlyph()}${t("Copy Link")}</span>`,
  },
  {
    title: t("Paste the link here"),
    text: t("The computer shows its fingerprint with the link. Check that they match before pairing."),
  },
];

function step({ title, text, chip }, index) {
  return html`
    <li class="step">
      <span class="step-number" aria-hidden="true">${index + 1}</span>
      <div class="details"><h2>${title}</h2><p class="sub">${text}</p></div>
      ${chip}
    </li>`;
}

function searchLines(unpaired) {
  if (unpaired.length === 0) {
    return html`<p>${vemlin()}<span>${t("Looking for computers on this network…")}</span></p>`;
  }
  return unpaired.map((host) => html`
    <p>
      <span class="found">${t("Found: {name}", { name: host.name })}</span>
      <span aria-hidden="true">·</span>
      ${pairButton(host, "btn-plain")}
    </p>`);
}

export function showOnboarding(unpaired) {
  showHome(el(html`
    <main class="screen onboarding">
      <header class="nav"><div class="toolbar">${settingsButton()}</div></header>
      <div class="hero">
        ${brandMark()}
        <h1>${t("Your other computer, from this one")}</h1>
        <p>${t("See and control your Mac or PC from here. Get started in three steps.")}</p>
      </div>
      <ol class="steps-card">${STEPS.map(step)}</ol>
      <button class="btn btn-prominent btn-wide" data-action="add" data-focus="add">
        ${icon("clipboard-paste")}${t("Paste Link")}
      </button>
      <div class="search-line" aria-live="polite">${searchLines(unpaired)}</div>
    </main>`), unpaired);
}
