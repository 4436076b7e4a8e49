// The entry module: hands the screens to the navigation, shows the first one and subscribes to what
// the program announces.

import { watchAccount } from "./screens/account-box.js";
import { showAddMac, takeLaunchInvite } from "./screens/add-computer.js";
import { connect } from "./screens/connection.js";
import { showEquipos } from "./screens/home.js";
import { setScreens } from "./screens/navigation.js";
import { showSettings } from "./screens/settings.js";
import { watchUpdates } from "./screens/update-banner.js";
import { platform } from "./session.js";
import { upsertHost } from "./store.js";
import { lang, t } from "./strings.js";
import { el, html } from "./ui/markup.js";
import { showScreen } from "./ui/screen.js";

function showInsecureContext() {
  showScreen(el(html`
    <main class="screen onboarding">
      <div class="hero">
        <h1>Tessary</h1>
        <p>${t("This page needs a secure context (https or localhost) to keep the browser’s key.")}</p>
      </div>
    </main>`));
}

/** Pairs with the host that the address's fragment names. False when it names none. */
function pairFromFragment() {
  const fragment = new URLSearchParams(location.hash.slice(1));
  const token = fragment.get("pair");
  const key = fragment.get("host") ?? "";
  if (!token || !/^[0-9a-f]{64}$/.test(key)) return false;

  history.replaceState(null, "", location.pathname + location.search);
  upsertHost(key, {})
    .catch(() => ({ key, name: "Mac" }))
    .then((host) => connect(host, null, { pairing: { token } }));
  return true;
}

function start() {
  setScreens({ home: showEquipos, connect, addComputer: showAddMac, settings: showSettings });
  document.documentElement.lang = lang;
  if (!window.isSecureContext || !crypto.subtle) {
    showInsecureContext();
    return;
  }
  if (!pairFromFragment()) showEquipos();
  watchUpdates();
  watchAccount();
  platform.onLaunch(takeLaunchInvite);
  takeLaunchInvite();
}

start();
