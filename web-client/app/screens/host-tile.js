// One paired computer in the list, in the layout "grid", "rows" or "cards".

import { hostTitle, modelLine, spokenInches, wallpaperOf } from "../hosts.js";
import { relativeAge } from "../store.js";
import { lang, t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { el, html, onActions } from "../ui/markup.js";
import { vemlin } from "../ui/vemlin.js";
import { confirmUnpair, hostMenu } from "./host-menu.js";
import { go } from "./navigation.js";

const STATUSES = {
  home: { label: t("Local"), symbol: icon("wifi"), spoken: t("local, on your Wi-Fi network") },
  remote: { label: t("Remote"), symbol: icon("globe"), spoken: t("remote, over the internet") },
  relay: {
    label: t("Relay"), symbol: icon("zap"), spoken: t("relay, connected through a relay server"),
  },
  offline: { label: t("Offline"), symbol: icon("wifi-off"), spoken: t("offline") },
  connecting: { label: t("Connecting…"), symbol: vemlin(), spoken: t("connecting") },
};
const TILE_CLASSES = { grid: "tile", rows: "tile row", cards: "tile card" };

const joined = (separator, ...parts) => parts.filter(Boolean).join(separator);

/** The tile's lines of text; a line is empty when nothing is known for it. */
function describe(host, status, mode) {
  const { label, spoken } = STATUSES[status];
  const offline = status === "offline";
  const model = modelLine(host) ?? "";
  const age = relativeAge(host.lastConnected);
  const seen = age && (offline ? t("Seen {age}", { age }) : t("Connected {age}", { age }));
  const displays = host.displays?.length > 0 && t("{n} displays", { n: host.displays.length });
  return {
    model,
    activity: mode === "rows"
      ? joined(" · ", label, age && offline ? t("seen {age}", { age }) : age)
      : joined(" · ", displays, mode === "grid" ? seen : age),
    spoken: joined(", ",
      hostTitle(host), spoken, spokenInches(model), displays, seen?.toLocaleLowerCase(lang)),
  };
}

function moreButton(host, style) {
  return html`
    <button class="circle-btn ${style}" data-action="more" data-focus="more ${host.key}"
        aria-label="${t("More")}">${icon("ellipsis")}</button>`;
}

function thumbnail(host, status, mode) {
  const { label, symbol } = STATUSES[status];
  const wallpaper = wallpaperOf(host);
  const count = host.displays?.length ?? 0;
  return html`
    <div class="thumb">
      ${wallpaper
        ? html`<img src="${wallpaper}" alt="">`
        : icon(host.modelName?.includes("MacBook") ? "laptop" : "monitor")}
      ${mode !== "rows" && html`<span class="chip ${status}">${symbol}${label}</span>`}
      ${mode === "grid" && count > 1 && html`
        <span class="count" aria-hidden="true">${icon("monitor")}${count}</span>`}
      ${mode === "cards" && moreButton(host, "on-image")}
    </div>`;
}

export function hostTile(host, status, mode) {
  const { model, activity, spoken } = describe(host, status, mode);
  const offline = status === "offline";
  const tile = el(html`
    <div class="${TILE_CLASSES[mode]} ${offline && "offline"}" role="group" tabindex="0"
        aria-label="${spoken}" data-focus="tile ${host.key}">
      ${thumbnail(host, status, mode)}
      <div class="details">
        <div class="title-row"><h2>${hostTitle(host)}</h2></div>
        ${model && html`<p class="sub">${model}</p>`}
        <p class="foot ${offline && "offline-text"}">
          ${mode === "rows" && html`<span class="dot ${status}"></span>`}${activity}
        </p>
      </div>
      <div class="actions-row">
        <button class="btn ${offline ? "btn-gray" : "btn-prominent"}" data-action="connect"
            data-connect data-focus="connect ${host.key}">${t("Connect")}</button>
        ${mode !== "cards" && moreButton(host)}
      </div>
    </div>`);

  onActions(tile, { connect: () => go.connect(host), more: (button) => hostMenu(host, button) });
  tile.addEventListener("contextmenu", (event) => {
    event.preventDefault();
    hostMenu(host, event);
  });
  tile.addEventListener("keydown", (event) => {
    if (event.target !== tile) return;
    if (event.key === "Enter") go.connect(host);
    else if (event.key === "Backspace" && event.metaKey) confirmUnpair(host);
  });
  return tile;
}
