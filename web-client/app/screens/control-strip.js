// The session's toolbar. It floats at an edge of the picture and hides behind a tab when it is not
// used, or it is docked under the picture.

import { chipHover, chipMarkup, chipSpoken } from "../chip.js";
import { hostTitle } from "../hosts.js";
import { actionsFor, wordsFor } from "../platform-name.js";
import { changePreferences, preferences } from "../preferences.js";
import { effectiveEdge, floatingLayout, isVertical } from "../strip-placement.js";
import { t } from "../strings.js";
import { isDialogOpen } from "../ui/dialogs.js";
import { icon } from "../ui/icons.js";
import { el, fill, html, onActions, setAttributes } from "../ui/markup.js";
import { moveFocus, rememberFocus } from "../ui/screen.js";
import { showDisplayPicker } from "./display-picker.js";
import { makeDraggable, setBox, windowSize } from "./strip-drag.js";
import { showActionsMenu, showPositionMenu } from "./strip-menus.js";

const HIDE_AFTER_MS = 4000;
const COMPACT_BELOW_PX = 600;
const ARROWS = { ArrowLeft: -1, ArrowUp: -1, ArrowRight: 1, ArrowDown: 1 };

function stripMarkup() {
  return html`
    <div class="strip" role="toolbar" aria-label="${t("Controls")}">
      <button class="handle" aria-label="${t("Move Controls")}" title="${t("Move Controls")}">
        ${icon("grip-vertical")}
      </button>
      <div class="tools"></div>
      <div class="divider"></div>
      <button class="route" data-action="latency"
          aria-description="${t("Shows latency details.")}"></button>
      <button class="power" data-action="disconnect" aria-label="${t("Disconnect")}"
          title="${t("Disconnect")}">${icon("power")}</button>
    </div>`;
}

export class ControlStrip {
  element = el(stripMarkup());
  /** True while the keys work the strip instead of going to the host. */
  hasKeyboard = false;
  /** While it is dragged, the strip follows the pointer and not its placement. */
  dragging = false;

  #view;
  #chip = this.element.querySelector(".route");
  #tab = el(html`<button class="strip-tab" aria-label="${t("Show Controls")}" hidden></button>`);
  #hideTimer = null;
  #resizes = new ResizeObserver(() => this.render());

  constructor(view) {
    this.#view = view;
    view.stage.after(this.element, this.#tab);
    this.#resizes.observe(view.element);

    this.#tab.addEventListener("click", () => this.show());
    this.element.addEventListener("click", () => this.show());
    onActions(this.element, {
      displays: () => showDisplayPicker(view),
      actions: (button) => showActionsMenu(view, button),
      latency: () => this.#toggleLatency(),
      disconnect: () => view.disconnect(),
    });
    this.#listenToHandle(this.element.querySelector(".handle"));
    this.#listenToKeyboard();
  }

  render() {
    const vertical = isVertical(this.#edge);
    this.element.classList.toggle("docked", preferences.strip.docked);
    this.element.classList.toggle("vertical", vertical);
    this.element.setAttribute("aria-orientation", vertical ? "vertical" : "horizontal");

    const restoreFocus = rememberFocus();
    fill(this.element.querySelector(".tools"), this.#tools(vertical));
    restoreFocus();
    this.renderRoute();
    this.place();
  }

  renderRoute() {
    // Even a change that nobody sees would keep the page's renderer awake.
    if (this.#isHidden) return;
    const { route, slow, shown } = this.#view.statistics;
    const link = { route, slow, rtt: shown.rtt };
    const known = link.rtt !== null;
    let layout = innerWidth < COMPACT_BELOW_PX ? "compact" : "full";
    if (isVertical(this.#edge)) layout = "vertical";

    fill(this.#chip, chipMarkup(link, layout));
    setAttributes(this.#chip, {
      class: `route ${layout}${slow && known ? " slow" : ""}${known ? "" : " idle"}`,
      title: chipHover(link),
      "aria-label": this.spoken(),
    });
  }

  spoken() {
    return chipSpoken(this.#view.statistics, hostTitle(this.#view.host));
  }

  place() {
    if (this.dragging) return;
    if (preferences.strip.docked) {
      this.element.removeAttribute("style");
      return;
    }
    const size = { width: this.element.offsetWidth, height: this.element.offsetHeight };
    const { position } = preferences.strip;
    const { strip, tab } = floatingLayout(this.#edge, position, size, windowSize());
    setBox(this.element, strip);
    setBox(this.#tab, tab);
    this.#tab.dataset.edge = this.#edge;
  }

  /** Stores a change to the placement {edge, position, docked} and moves there. */
  save(placement) {
    changePreferences({ strip: { ...preferences.strip, ...placement } });
    this.render();
    this.show();
  }

  show() {
    this.#setHidden(false);
    clearTimeout(this.#hideTimer);
    this.#hideTimer = setTimeout(() => this.#hideIfUnused(), HIDE_AFTER_MS);
  }

  /** Gives the keys to the strip until Escape, or a press on the picture, gives them back. */
  takeKeyboard() {
    this.#view.releaseKeys();
    this.hasKeyboard = true;
    this.show();
    this.element.querySelector(".tools button").focus({ focusVisible: true });
  }

  remove() {
    clearTimeout(this.#hideTimer);
    this.#resizes.disconnect();
    this.element.remove();
    this.#tab.remove();
  }

  get #edge() {
    return effectiveEdge(preferences.strip, windowSize());
  }

  get #isHidden() {
    return this.element.classList.contains("hidden");
  }

  #tools(vertical) {
    const { host, choice } = this.#view;
    const [i, n] = [choice.index + 1, choice.displays.length];
    const { title } = actionsFor(host);
    return html`
      ${n > 1 && html`
        <button class="sbtn ${!vertical && "text"}" data-action="displays" data-focus="displays"
            aria-label="${t("Display {i} of {n}", { i, n })}"
            title="${wordsFor(host).chooseDisplay}">
          ${icon("monitor")}${!vertical && html`<span>${i}/${n}</span>`}
        </button>`}
      <button class="sbtn" data-action="actions" data-focus="actions" aria-label="${title}"
          title="${title}">${icon("command")}</button>`;
  }

  #toggleLatency() {
    changePreferences({ showsLatency: !preferences.showsLatency });
    this.#view.renderLatency();
  }

  #hideIfUnused() {
    if (preferences.strip.docked) return;
    if (isDialogOpen() || this.hasKeyboard || this.dragging || this.element.matches(":hover")) {
      this.show();
    } else {
      this.#setHidden(true);
    }
  }

  #setHidden(hidden) {
    if (hidden === this.#isHidden) return;
    this.element.classList.toggle("hidden", hidden);
    this.#tab.toggleAttribute("hidden", !hidden);
    if (!hidden) this.render();
  }

  #listenToHandle(handle) {
    makeDraggable(this, handle);
    handle.addEventListener("contextmenu", (event) => {
      event.preventDefault();
      showPositionMenu(this.#view, handle);
    });
    // A click without a count comes from a key or a screen reader, neither of which can drag.
    handle.addEventListener("click", ({ detail }) => {
      if (detail === 0) showPositionMenu(this.#view, handle);
    });
  }

  #listenToKeyboard() {
    // A click must not draw the focus away from the picture.
    for (const control of [this.element, this.#tab]) {
      control.addEventListener("mousedown", (event) => event.preventDefault());
    }
    this.#view.video.addEventListener("focus", () => {
      this.hasKeyboard = false;
    });
    this.element.addEventListener("keydown", (event) => {
      if (event.key === "Escape") this.#view.focus();
      else if (event.key in ARROWS) moveFocus(this.element, ARROWS[event.key]);
    });
  }
}
