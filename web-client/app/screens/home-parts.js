// What the host list and the onboarding page have in common.

import { pairsByCode } from "../pair.js";
import { t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { html, onActions } from "../ui/markup.js";
import { showScreen } from "../ui/screen.js";
import { go } from "./navigation.js";
import { showUpdate } from "./update-banner.js";

export function settingsButton() {
  return html`
    <button class="circle-btn" data-action="settings" data-focus="settings"
        aria-label="${t("Settings")}" title="${t("Settings")}">${icon("settings")}</button>`;
}

export function pairButton({ key, name }, style) {
  return html`
    <button class="btn ${style}" data-action="pair" data-key="${key}" data-focus="pair ${key}"
        aria-label="${t("Pair {name}", { name })}">${t("Pair")}</button>`;
}

/** By code when the nearby host offers that, else by its link. */
function pairNearby(host) {
  if (pairsByCode(host)) {
    go.connect({ key: host.key, name: host.name }, null, { pairing: { request: true } });
  } else {
    go.addComputer(null, host);
  }
}

/** Shows a home screen, with its buttons working and with the update banner if there is one. */
export function showHome(screen, unpaired) {
  onActions(screen, {
    add: () => go.addComputer(),
    settings: () => go.settings(),
    pair: ({ dataset }) => pairNearby(unpaired.find(({ key }) => key === dataset.key)),
  });
  showUpdate(screen);
  showScreen(screen);
}
