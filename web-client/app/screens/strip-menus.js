// The two menus of the control strip.

import { actionsFor } from "../platform-name.js";
import { preferences } from "../preferences.js";
import { encode } from "../protocol.js";
import { t } from "../strings.js";
import { menu, menuItem } from "../ui/dialogs.js";
import { icon } from "../ui/icons.js";
import { html } from "../ui/markup.js";
import { go } from "./navigation.js";

export function showActionsMenu(view, anchor) {
  const actions = Object.entries(actionsFor(view.host).items);
  const fullscreen = view.isFullscreen() ? t("Exit Full Screen") : t("Full Screen");
  const picks = {
    action: (name) => view.send(encode.action(name)),
    fullscreen: () => view.toggleFullscreen(),
  };
  menu(anchor, html`
    <div class="group" role="group">
      ${actions.map(([name, title]) => menuItem({ title, pick: "action", value: name }))}
    </div>
    <div class="group" role="group">
      ${menuItem({ title: fullscreen, pick: "fullscreen", symbol: icon("maximize") })}
    </div>`, ({ dataset }) => picks[dataset.pick](dataset.value));
}

export function showPositionMenu(view, anchor) {
  const { docked } = preferences.strip;
  const choice = (title, pick, checked) =>
    menuItem({ title, pick, checked, symbol: checked && icon("check") });
  const picks = {
    float: () => view.strip.save({ docked: false }),
    dock: () => view.strip.save({ docked: true, edge: "bottom" }),
    settings: () => go.settings(view),
  };
  menu(anchor, html`
    <div class="menu-header">${t("Position")}</div>
    <div class="group" role="group" aria-label="${t("Position")}">
      ${choice(t("Floating"), "float", !docked)}
      ${choice(t("Docked at Bottom"), "dock", docked)}
    </div>
    <div class="group" role="group">
      ${menuItem({ title: t("Settings"), pick: "settings", symbol: icon("settings") })}
    </div>`, ({ dataset }) => picks[dataset.pick]());
}
