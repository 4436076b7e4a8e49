// The list of paired computers, with the unpaired ones on this network below it.

import { sortHosts } from "../hosts.js";
import { t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { el, html } from "../ui/markup.js";
import { rememberFocus } from "../ui/screen.js";
import { vemlin } from "../ui/vemlin.js";
import { pairButton, settingsButton, showHome } from "./home-parts.js";
import { hostTile } from "./host-tile.js";

function layoutFor(width) {
  if (width < 500) return "cards";
  return width < 700 ? "rows" : "grid";
}

function layOutTiles(area, hosts, status) {
  let current = null;
  const observer = new ResizeObserver(refresh);

  function refresh() {
    if (!area.isConnected) {
      observer.disconnect();
      return;
    }
    const mode = layoutFor(area.clientWidth);
    if (mode === current) return;
    current = mode;
    const restoreFocus = rememberFocus();
    area.className = `hosts ${mode}`;
    area.replaceChildren(...hosts.map((host) => hostTile(host, status(host), mode)));
    restoreFocus();
  }

  refresh();
  // The screen is observed, not the area: new tiles change the area's size, but never the screen's.
  observer.observe(area.closest(".screen"));
}

function networkRow(host) {
  return html`
    <li class="network-row">
      <span class="network-icon">${icon("monitor")}</span>
      <div class="details"><h3>${host.name}</h3><p class="sub">${t("Not paired")}</p></div>
      ${pairButton(host, "btn-tinted")}
    </li>`;
}

export function showHosts(hosts, status, unpaired) {
  const screen = el(html`
    <main class="screen">
      <header class="nav">
        <h1>${t("Computers")}</h1>
        <div class="toolbar">
          <button class="btn btn-gray" data-action="add" data-focus="add">
            ${icon("plus")}${t("Add Computer")}
          </button>
          ${settingsButton()}
        </div>
      </header>
      <div class="hosts"></div>
      <section class="network">
        <h2>${t("On This Network")}${vemlin()}</h2>
        <p class="sub">${t("Computers with Tessary open on this network.")}</p>
        <ul>${unpaired.map(networkRow)}</ul>
        <p class="section-note">
          ${t("Don’t see your computer? Open Tessary on it and copy the link from its pairing window.")}
        </p>
      </section>
    </main>`);
  showHome(screen, unpaired);
  layOutTiles(screen.querySelector(".hosts"), sortHosts(hosts, status), status);
}
