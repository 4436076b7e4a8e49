// The card that follows a connection through its steps, with the code to compare when pairing.

import { hostTitle, wallpaperOf } from "../hosts.js";
import { groupedCode } from "../pair.js";
import { wordsFor } from "../platform-name.js";
import { t } from "../strings.js";
import { icon } from "../ui/icons.js";
import { el, fill, html, onActions } from "../ui/markup.js";
import { elapsed, secondsSince, stepList } from "./step-list.js";

const REDRAW_MS = 1000;
/** A quick connection shows neither the clock nor any help. */
const PATIENCE_SECONDS = 3;

export class ProgressCard {
  // Each slot is filled on its own, so that the ticking clock disturbs neither focus nor loader.
  element = el(html`
    <div class="connect-card" tabindex="-1">
      <div class="connect-head">
        <div class="slot" data-slot="host"></div>
        <div class="slot" data-slot="clock" aria-live="off"></div>
      </div>
      <div class="slot" data-slot="steps"></div>
      <div class="slot" data-slot="hint"></div>
      <button class="btn btn-gray btn-wide" data-action="cancel">${t("Cancel")}</button>
    </div>`);

  #host;
  #session;
  #timer = null;
  #notice = "";
  #pairCode = null;
  #codeMatches = false;

  constructor(host, session, { onCancel }) {
    this.#host = host;
    this.#session = session;
    onActions(this.element, { cancel: onCancel, matches: () => this.#confirmCode() });

    session.on("closed", () => clearInterval(this.#timer));
    session.on("step", ({ step }) => {
      if (step !== "approve") this.#pairCode = null;
      clearInterval(this.#timer);
      if (session.live) return;
      this.#timer = setInterval(() => this.renderProgress(), REDRAW_MS);
      this.renderProgress();
    });
    session.on("paircode", ({ code }) => {
      clearInterval(this.#timer);
      this.#pairCode = code;
      this.#codeMatches = false;
      this.renderProgress();
      this.element.querySelector(".code-box").scrollIntoView({ block: "nearest" });
    });
    session.on("message", ({ message }) => {
      if (message.type === "notice") this.#notice = message.text;
    });
  }

  #confirmCode() {
    this.#codeMatches = true;
    this.#session.confirmPairCode();
    this.renderProgress();
    this.element.focus({ preventScroll: true });
  }

  renderProgress() {
    const seconds = secondsSince(this.#session.startedAt);
    const slots = {
      host: this.#hostLine(),
      clock: seconds >= PATIENCE_SECONDS && elapsed(seconds),
      steps: stepList(this.#session, null, this.#host),
      hint: this.#pairCode === null ? this.#help() : this.#codeBox(),
    };
    for (const [name, content] of Object.entries(slots)) {
      fill(this.element.querySelector(`[data-slot=${name}]`), html`${content}`);
    }
  }

  #hostLine() {
    const wallpaper = wallpaperOf(this.#host);
    const route = this.#session.relayOnly
      ? [icon("globe"), t("Over the internet (TURN)")]
      : [icon("wifi"), t("Local network")];
    return html`
      <div class="thumb">
        ${wallpaper ? html`<img src="${wallpaper}" alt="">` : icon("monitor")}
      </div>
      <div class="details"><h1>${hostTitle(this.#host)}</h1><p class="sub">${route}</p></div>`;
  }

  #help() {
    const { current, stepStarted } = this.#session;
    if (current === "video" && this.#notice) {
      return html`<p class="help warn">${icon("triangle-alert")}<span>${this.#notice}</span></p>`;
    }
    if (secondsSince(stepStarted) < PATIENCE_SECONDS) return null;
    const help = wordsFor(this.#host).help[current];
    return help && html`<p class="help">${icon("eye")}<span>${help}</span></p>`;
  }

  #codeBox() {
    const name = hostTitle(this.#host);
    const code = groupedCode(this.#pairCode);
    const question = this.#codeMatches
      ? t("Waiting for “{name}” to allow it…", { name })
      : t("Does “{name}” show this code?", { name });
    return html`
      <div class="code-box">
        <h2>${question}</h2>
        <p class="pair-code mono" role="img" aria-label="${t("Code {code}", { code })}">${code}</p>
        ${!this.#codeMatches && html`
          <p class="sub">
            ${t("If it does, press It Matches here and Allow on that computer. If not, press Cancel.")}
          </p>
          <button class="btn btn-prominent btn-wide" data-action="matches">
            ${t("It Matches")}
          </button>`}
      </div>`;
  }
}
