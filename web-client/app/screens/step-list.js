// The steps of a connection and the time that it has taken, as both of its cards show them.

import { stepStates } from "../failure.js";
import { t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { html } from "../ui/markup.js";
import { vemlin } from "../ui/vemlin.js";

const STATES = {
  done: { word: t("Done"), symbol: icon("check") },
  failed: { word: t("Failed"), symbol: icon("x") },
  active: { word: t("In progress"), symbol: vemlin() },
  pending: { word: t("Pending") },
};

export function stepList(session, failure, host) {
  const items = stepStates(session, failure, host).map(({ title, state }) => html`
    <li class="${state}" aria-label="${title}, ${STATES[state].word}">
      <span class="step-icon">${STATES[state].symbol}</span>
      <span class="label">${title}${state === "active" && "…"}</span>
      ${state === "failed" && failure.kind === "timeout" && html`
        <span class="why">${failure.message}</span>`}
    </li>`);
  return html`<ol class="steps">${items}</ol>`;
}

export function secondsSince(moment) {
  return Math.floor((performance.now() - moment) / 1000);
}

export function elapsed(seconds, style) {
  return html`
    <span class="elapsed ${style}" role="timer" aria-label="${t("{n} seconds", { n: seconds })}">
      ${seconds} s
    </span>`;
}
