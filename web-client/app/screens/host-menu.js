// A paired computer's menu, and the two dialogs that it leads to.

import { hostTitle } from "../hosts.js";
import { platform } from "../session.js";
import { fingerprint, forgetHost, storageFailed, upsertHost } from "../store.js";
import { t } from "../strings.js";
import { alert, confirm, menu, menuItem } from "../ui/dialogs.js";
import { icon } from "../ui/icons.js";
import { html } from "../ui/markup.js";
import { go } from "./navigation.js";

function displayItem({ id, name, isMain }) {
  const symbol = icon(isMain ? "monitor" : "app-window");
  return menuItem({ title: name, pick: "display", value: id, symbol, style: "indent" });
}

export function hostMenu(host, anchor) {
  const picks = {
    display: (id) => go.connect(host, Number(id)),
    rename: () => rename(host),
    unpair: () => confirmUnpair(host),
  };
  menu(anchor, html`
    <div class="menu-header">
      ${t("Fingerprint {fingerprint}", { fingerprint: fingerprint(host.key) })}
    </div>
    ${host.displays?.length > 0 && html`
      <div class="group" role="group">
        <button role="menuitem" disabled>${t("Connect To")}…</button>
        ${host.displays.map(displayItem)}
      </div>`}
    <div class="group" role="group">
      ${menuItem({ title: t("Rename…"), pick: "rename", symbol: icon("pencil") })}
      ${menuItem({
        title: t("Unpair…"), pick: "unpair", symbol: icon("trash-2"), style: "destructive",
      })}
    </div>`, ({ dataset }) => picks[dataset.pick](dataset.value));
}

async function rename(host) {
  const { index, value } = await alert({
    title: t("Rename"),
    message: t("The name changes only on this device."),
    input: { value: hostTitle(host), placeholder: host.name },
    buttons: [{ title: t("Cancel"), cancel: true }, { title: t("Save"), style: "bold" }],
  });
  if (index !== 1) return;
  const alias = value.trim();
  upsertHost(host.key, { alias: alias && alias !== host.name ? alias : null }).catch(storageFailed);
  go.home();
}

export async function confirmUnpair(host) {
  const confirmed = await confirm({
    title: t("Unpair “{name}”?", { name: hostTitle(host) }),
    message: t("You’ll need to open the QR code’s link again to reconnect."),
    action: t("Unpair"),
  });
  if (!confirmed) return;
  forgetHost(host.key).catch(storageFailed);
  platform.forget(host.key);
  go.home();
}
