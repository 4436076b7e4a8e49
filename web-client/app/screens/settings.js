// The Settings sheet.

import { changePreferences, preferences, resetPreferences } from "../preferences.js";
import { platform } from "../session.js";
import { PRIVACY_URL, SUPPORT_URL } from "../site.js";
import { t } from "../strings.js";
import { confirm, sheet } from "../ui/dialogs.js";
import { buttonRow, formSection, valueRow } from "../ui/forms.js";
import { html, onActions } from "../ui/markup.js";
import { mountAccount } from "./account-box.js";
import { allowAccess, onAllowAccess } from "./this-computer.js";

const speedText = () => preferences.scrollSpeed.toFixed(2);

function inputSections() {
  return [
    formSection({
      title: t("Pointer"),
      rows: html`
        <div class="form-row stack">
          <label for="scroll-speed">${t("Scrolling Speed")}</label>
          <span class="value" id="scroll-speed-value" aria-hidden="true">${speedText()}</span>
          <input id="scroll-speed" type="range" min="0.25" max="3" step="0.25"
              value="${preferences.scrollSpeed}">
        </div>`,
    }),
    formSection({
      rows: html`
        <label class="form-row">
          <span>${t("Show Latency")}</span>
          <input id="shows-latency" class="toggle" type="checkbox" role="switch"
              ${preferences.showsLatency && html`checked`}>
        </label>`,
    }),
    formSection({
      rows: buttonRow({ title: t("Reset Settings"), action: "reset", style: "destructive" }),
    }),
  ];
}

function aboutSection() {
  const link = (title, url) =>
    html`<a class="form-row tinted" href="${url}" target="_blank" rel="noopener">${title}</a>`;
  return formSection({
    title: t("About"),
    rows: [
      valueRow(t("Version"), `${platform.version ?? "—"} (Linux)`),
      link(t("Privacy Policy"), PRIVACY_URL),
      link(t("Help & Support"), SUPPORT_URL),
    ],
  });
}

/** `view` is the session view when the sheet is opened during a session. */
export function showSettings(view) {
  const { scrim, panel, close } = sheet({
    title: t("Settings"),
    end: t("OK"),
    content: [allowAccess(), html`<div class="account"></div>`, inputSections(), aboutSection()],
    onClose: () => view?.render(),
  });

  panel.querySelector("#scroll-speed").addEventListener("input", ({ target }) => {
    changePreferences({ scrollSpeed: target.valueAsNumber });
    panel.querySelector("#scroll-speed-value").textContent = speedText();
  });
  panel.querySelector("#shows-latency").addEventListener("change", ({ target }) => {
    changePreferences({ showsLatency: target.checked });
  });
  onActions(panel, {
    async reset() {
      if (!await confirm({ title: t("Reset all input settings?"), action: t("Reset") })) return;
      resetPreferences();
      close();
      showSettings(view);
    },
  });
  onAllowAccess(scrim);
  mountAccount(panel.querySelector(".account"));
  panel.focus();
}
