// The banner on the home screens that offers a newer version.

import { platform } from "../session.js";
import { load, save, storageFailed } from "../store.js";
import { t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { el, html, onActions } from "../ui/markup.js";
import { app } from "../ui/screen.js";
import { updateOffer } from "../update.js";

const DISMISSED_KEY = "dismissedUpdate";

let offer = null;

export function watchUpdates() {
  platform.onUpdate(async (found) => {
    offer = updateOffer(found, await load(DISMISSED_KEY).catch(storageFailed));
    const home = app.querySelector(".screen");
    if (home) showUpdate(home);
  });
}

export function showUpdate(screen) {
  screen.querySelector(".update")?.remove();
  if (!offer) return;

  const { version, url } = offer;
  const banner = el(html`
    <div class="update" role="status">
      ${icon("info")}
      <p>
        ${t("A new version of Tessary is available")} <span aria-hidden="true">·</span>
        <a href="${url}" target="_blank" rel="noopener" data-focus="download">${t("Download")}</a>
      </p>
      <button class="close-x" data-action="dismiss" data-focus="dismiss"
          aria-label="${t("Dismiss")}">${icon("x")}</button>
    </div>`);
  onActions(banner, {
    dismiss() {
      save(DISMISSED_KEY, version).catch(storageFailed);
      offer = null;
      banner.remove();
    },
  });
  screen.querySelector(".nav").after(banner);
}
