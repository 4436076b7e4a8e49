// One connection, from the press on Connect: the progress card over the session view, and then
// either the picture or the failure card.

import { hostTitle, remember, wallpaperOf } from "../hosts.js";
import { Session } from "../session.js";
import { t } from "../strings.js";
import { closeDialogs, isDialogOpen } from "../ui/dialogs.js";
import { el, html } from "../ui/markup.js";
import { beginVisit, showScreen } from "../ui/screen.js";
import { renderFailure } from "./failure-card.js";
import { go } from "./navigation.js";
import { ProgressCard } from "./progress-card.js";
import { SessionView } from "./session-view.js";

const RELAY_ONLY = new URLSearchParams(location.search).has("relay");

function connectionLayer(host) {
  const wallpaper = wallpaperOf(host);
  return el(html`
    <div class="connection" role="dialog" aria-live="polite"
        aria-label="${t("Connecting to “{name}”", { name: hostTitle(host) })}">
      ${wallpaper && html`<div class="backdrop"><img src="${wallpaper}" alt=""></div>`}
    </div>`);
}

/** `pairing` is null for a paired host, {} to pair by link and {request: true} to pair by code. */
export function connect(known, displayID = null, { pairing = null, relayOnly = RELAY_ONLY } = {}) {
  closeDialogs();
  const visit = beginVisit();
  const host = { ...known };
  const session = new Session(host, { pairing, relayOnly });
  const layer = connectionLayer(host);
  const progress = new ProgressCard(host, session, { onCancel: go.home });
  const view = new SessionView(host, session, {
    displayID,
    onLive: () => layer.remove(),
    onLeave: go.home,
  });

  function showFailure({ failure }) {
    const card = renderFailure(host, session, failure, view.noticeText, {
      retry: () => connect(host, displayID, { pairing, relayOnly }),
      code: () => go.addComputer(),
      back: go.home,
    });
    closeDialogs();
    progress.element.replaceWith(card);
    layer.setAttribute("aria-label", card.querySelector("h1").textContent);
    showScreen(layer);
    // Not a button: the user may be typing for the host, and their next key would press it.
    card.focus({ preventScroll: true });
    window.addEventListener("keydown", ({ key }) => {
      if (key === "Escape" && !isDialogOpen()) go.home();
    }, { signal: visit });
  }

  session.on("admitted", ({ hostName }) => remember(host, { name: hostName || host.name }));
  session.on("failed", showFailure);
  visit.addEventListener("abort", () => view.end());

  layer.append(progress.element);
  showScreen(view.element, layer);
  progress.element.focus({ preventScroll: true });
  session.start();
}
