// Pairing with another computer by its link.

import { platform } from "../session.js";
import { t } from "../strings.js";
import { confirm, sheet } from "../ui/dialogs.js";
import { errorRow, formSection, linkFieldToButton } from "../ui/forms.js";
import { icon } from "../ui/icons.js";
import { html, onActions } from "../ui/markup.js";
import { go } from "./navigation.js";
import { allowAccess, onAllowAccess } from "./this-computer.js";

function linkAdvice(target) {
  return target
    ? t("On “{name}”, open Tessary’s pairing window, click “Copy Link” and check the fingerprint before pairing.",
      { name: target.name })
    : t("On the computer, open Tessary’s pairing window and click “Copy Link”. Check the fingerprint before pairing.");
}

/** The "Add Computer" sheet, optionally with what went wrong and the nearby host that is meant. */
export function showAddLink(error, target) {
  const { scrim, panel, close } = sheet({
    title: t("Add Computer"),
    start: t("Cancel"),
    content: html`
      ${error && formSection({ rows: errorRow(error) })}
      <section class="form-section">
        <button class="btn btn-prominent btn-wide" data-action="paste">
          ${icon("clipboard-paste")}${t("Paste Link")}
        </button>
        <p class="form-foot">${linkAdvice(target)}</p>
      </section>
      ${formSection({
        title: t("Pairing Link"),
        rows: html`
          <div class="form-row">
            <input class="link-input mono" type="text" spellcheck="false" autocomplete="off"
                placeholder="tessary://pair?…" aria-label="${t("Pairing Link")}">
            <button class="btn btn-tinted" data-action="pair">${t("Pair")}</button>
          </div>`,
      })}
      ${allowAccess()}`,
  });
  const field = panel.querySelector("input");
  const submit = async (link) => {
    close();
    followInvite(await platform.invite(link), target);
  };

  linkFieldToButton(field, panel.querySelector("[data-action=pair]"), (text) => text.trim() !== "");
  onActions(panel, { paste: () => submit(null), pair: () => submit(field.value) });
  onAllowAccess(scrim);
  panel.querySelector("[data-action=paste]").focus();
}

/** On the desktop, a computer is always added by its link. */
export const showAddMac = showAddLink;

/** Takes up the link that the program was started with, or that a second start handed over. */
export async function takeLaunchInvite() {
  followInvite(await platform.launchInvite());
}

function followInvite(answer, target) {
  if (answer.key) {
    confirmInvite(answer);
  } else if (answer.error === "clipboard") {
    showAddLink(t("The clipboard has no Tessary pairing link."), target);
  } else if (answer.error) {
    showAddLink(t("This link isn’t from Tessary. Copy the one in Tessary’s pairing window."), target);
  }
}

async function confirmInvite({ key, name, fingerprint }) {
  const confirmed = await confirm({
    title: t("Pair with “{name}”?", { name }),
    message: [
      t("Computer fingerprint:"),
      html`\n<span class="fingerprint mono">${fingerprint}</span>\n`,
      t("Pair only if it matches the one the computer shows in its pairing window."),
    ],
    action: t("Pair"),
    destructive: false,
  });
  if (confirmed) go.connect({ key, name }, null, { pairing: {} });
}
