// The dialog for choosing which of the host's displays to view.

import { hostTitle, wallpaperOf } from "../hosts.js";
import { t } from "../strings.js";
import { openDialog } from "../ui/dialogs.js";
import { icon } from "../ui/icons.js";
import { html, onActions } from "../ui/markup.js";

function displayCard(host, { id, name, pixelWidth: w, pixelHeight: h }, isCurrent) {
  const wallpaper = wallpaperOf(host, id);
  return html`
    <button class="display-card ${isCurrent && "selected"}" data-action="choose" data-id="${id}"
        aria-label="${t("{name}, {w} by {h}", { name, w, h })}" aria-current="${String(isCurrent)}"
        title="${isCurrent ? t("Current display") : t("Switches to this display")}">
      <span class="frame">
        ${wallpaper ? html`<img src="${wallpaper}" alt="">` : icon("monitor")}
        ${isCurrent && html`<span class="check">${icon("check")}</span>`}
      </span>
      <span class="name">
        ${icon(/built-in|integrada/i.test(name) ? "laptop" : "monitor")}<span>${name}</span>
      </span>
      <span class="res">${w} × ${h}</span>
    </button>`;
}

export function showDisplayPicker(view) {
  const { host, choice: { displays, display: current } } = view;
  const { panel, close } = openDialog(html`
    <div class="picker" role="dialog" aria-modal="true" aria-label="${t("Choose Display")}"
        tabindex="-1">
      <header>
        <div class="details">
          <h2>${t("Choose Display")}</h2>
          <p class="sub">
            ${t("“{name}” has {n} displays.", { name: hostTitle(host), n: displays.length })}
          </p>
        </div>
        <button class="close-x" data-action="close" aria-label="${t("Close")}">${icon("x")}</button>
      </header>
      <div class="display-cards">
        ${displays.map((display) => displayCard(host, display, display.id === current))}
      </div>
    </div>`);

  onActions(panel, {
    close: () => close(),
    choose({ dataset }) {
      close();
      view.select(Number(dataset.id));
    },
  });
  panel.querySelector(".selected")?.focus();
}
