// "Pair a Device…": has this computer's own host program show its pairing window.

import { isPC } from "../pc.js";
import { platform } from "../session.js";
import { t } from "../strings.js";
import { inform } from "../ui/dialogs.js";
import { buttonRow, formSection } from "../ui/forms.js";
import { icon } from "../ui/icons.js";
import { onActions } from "../ui/markup.js";

export function allowAccess() {
  return isPC(platform) && formSection({
    title: t("This Computer"),
    rows: buttonRow({ title: t("Pair a Device…"), action: "allowAccess", symbol: icon("qr-code") }),
    note: t("Tessary shows a link and a QR code for the other device. You approve it on this computer."),
  });
}

export function onAllowAccess(scrim) {
  onActions(scrim, {
    async allowAccess() {
      const { ok } = await platform.openPairing();
      if (ok) return;
      inform(
        t("Tessary couldn’t open its pairing window on this computer."),
        t("Reinstall Tessary and try again."));
    },
  });
}
