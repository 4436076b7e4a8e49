// The card that says why a connection failed or ended, and what to do about it.

import { diagnostics, explain, failureTitle } from "../failure.js";
import { t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { el, html, onActions } from "../ui/markup.js";
import { elapsed, secondsSince, stepList } from "./step-list.js";

function tipList(tips) {
  const items = tips.map((tip) => html`
    <li class="tip">${icon(tip.icon)}<span>${tip.text}</span></li>`);
  return html`<section class="tips"><h2>${t("Try This")}</h2><ul>${items}</ul></section>`;
}

function actionButton(action, index) {
  return html`
    <button class="btn btn-wide ${index === 0 ? "btn-prominent" : "btn-gray"}"
        data-action="${action.id}">${icon(action.icon)}${action.title}</button>`;
}

/** `handlers` are {retry, code, back}; `notice` is the last one that the host sent. */
export function renderFailure(host, session, failure, notice, handlers) {
  const { cause, tips, actions } = explain(failure, host, notice, session.pairing?.request);
  const report = diagnostics(session, failure, host);
  const card = el(html`
    <div class="connect-card" tabindex="-1">
      <div class="connect-head">
        <span class="warn-icon">${icon("triangle-alert")}</span>
        ${elapsed(secondsSince(session.startedAt), "failed")}
      </div>
      <div class="verdict" role="alert">
        <h1>${failureTitle(failure, host)}</h1>
        <p class="cause">${cause}</p>
      </div>
      <div class="steps-box">${stepList(session, failure, host)}</div>
      ${tips.length > 0 && tipList(tips)}
      ${actions.map(actionButton)}
      <div class="link-row">
        <button class="btn btn-plain" data-action="diagnostics">${t("Show Diagnostics")}</button>
        <button class="btn btn-plain" data-action="back">${t("Back to Computers")}</button>
      </div>
      <div class="diagnostics" hidden>
        <pre class="mono">${report}</pre>
        <button class="btn btn-gray" data-action="copy">${t("Copy")}</button>
      </div>
    </div>`);
  const box = card.querySelector(".diagnostics");

  onActions(card, {
    ...handlers,
    copy: () => navigator.clipboard.writeText(report),
    diagnostics(button) {
      box.hidden = !box.hidden;
      button.textContent = box.hidden ? t("Show Diagnostics") : t("Hide Diagnostics");
      box.scrollIntoView({ block: "nearest" });
    },
  });
  return card;
}
