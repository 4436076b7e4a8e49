// What lies over the picture during a session. The program draws the picture under the page; the
// video element plays nothing, but marks the picture's place and takes the input for the host.

import { DisplayChoice } from "../displays.js";
import { Gestures } from "../gestures.js";
import { detailsFrom, hostTitle, remember, spokenInches, wallpaperOf } from "../hosts.js";
import { NO_ZOOM, fitPicture, pinched } from "../input/geometry.js";
import { listenForKeys } from "../input/key-events.js";
import { Latches } from "../input/latches.js";
import { listenForPointers } from "../input/pointer-events.js";
import { RemoteKeyboard } from "../input/remote-keyboard.js";
import { RemotePointer } from "../input/remote-pointer.js";
import { wordsFor } from "../platform-name.js";
import { preferences } from "../preferences.js";
import { encode } from "../protocol.js";
import { platform } from "../session.js";
import { Statistics } from "../statistics.js";
import { t } from "../strings.js";
import { confirm } from "../ui/dialogs.js";
import { icon } from "../ui/icons.js";
import { el, fill, html, onActions } from "../ui/markup.js";
import { announce, dropCachedStyles } from "../ui/screen.js";
import { vemlin } from "../ui/vemlin.js";
import { ControlStrip } from "./control-strip.js";
import { renderLatencyCard } from "./latency-card.js";

/** A session younger than this is left without a question. */
const ASK_TO_LEAVE_AFTER_MS = 10_000;

function sessionMarkup() {
  const keysNote = t(
    "Keys go to the computer while this window is in front. Ctrl+Alt+Home keeps them on this PC.");
  return html`
    <div class="session" inert>
      <div class="stage">
        <video autoplay playsinline muted tabindex="0" aria-description="${keysNote}"></video>
        <div class="switch-cover" hidden></div>
        <div class="overlays">
          <div class="notice" role="status" hidden>
            ${icon("triangle-alert")}<p></p>
            <button class="close-x" data-action="dismiss" aria-label="${t("Dismiss")}">
              ${icon("x")}
            </button>
          </div>
          <div class="latency" hidden></div>
        </div>
        <div class="fake-cursor" hidden></div>
      </div>
      <input class="keyboard-proxy" type="text" tabindex="-1" autocomplete="off"
          autocapitalize="off" spellcheck="false">
    </div>`;
}

function spokenDisplayName({ name }) {
  if (/^(Display|Pantalla)/.test(name)) return name;
  return t("Display {name}", { name: spokenInches(name) });
}

export class SessionView {
  element = el(sessionMarkup());
  stage = this.element.querySelector(".stage");
  video = this.element.querySelector("video");
  proxy = this.element.querySelector(".keyboard-proxy");
  noticeText = "";
  /** Whether the last press on the picture was a finger's. */
  touching = false;

  #session;
  #onLive;
  #onLeave;
  #picture = { width: 16, height: 10 };
  #zoom = NO_ZOOM;
  #dismissedNotice = "";
  #latches = new Latches((frame) => this.send(frame));
  #listeners = new AbortController();

  /** `onLive` is called at the first picture, and `onLeave` when the user has disconnected. */
  constructor(host, session, { displayID, onLive, onLeave }) {
    this.host = host;
    this.#session = session;
    this.#onLive = onLive;
    this.#onLeave = onLeave;

    this.choice = new DisplayChoice(session, displayID, {
      onChange: () => this.render(),
      onSwitch: (display) => announce(spokenDisplayName(display)),
    });
    this.statistics = new Statistics({
      onChange: () => this.renderLatency(),
      onSlowChange: () => announce(this.strip.spoken()),
    });
    this.strip = new ControlStrip(this);
    this.#makeInputDevices();
    onActions(this.stage, { dismiss: () => this.#dismissNotice() });

    session.on("admitted", () => this.#sendKeyboardLayout());
    session.on("message", ({ message }) => this.receive(message));
    session.on("picture", (size) => this.#showPicture(size));
    session.on("stats", ({ stats }) => this.statistics.update(stats));
    session.on("closed", () => this.teardown());
  }

  send(frame) {
    this.#session.send(frame);
  }

  receive(message) {
    const details = detailsFrom(message, this.host);
    if (details) remember(this.host, details);
    if (message.type === "displayList") this.choice.list(message.displays);
    if (message.type === "notice") this.noticeText = message.text;
    this.render();
  }

  /** The first picture is on screen. */
  live() {
    this.#onLive();
    this.#session.firstFrame();
    remember(this.host, { lastConnected: new Date().toISOString() });
    announce(t("Connected to “{name}”", { name: hostTitle(this.host) }));

    // Input is taken only now: until the picture, the keys were the connection card's.
    listenForKeys(this, this.#listeners.signal);
    listenForPointers(this, this.#listeners.signal);
    document.documentElement.classList.add("dark");
    this.element.inert = false;
    this.render();
    this.strip.show();
    this.focus();
  }

  select(id) {
    this.choice.select(id);
  }

  stepDisplay(delta) {
    this.choice.step(delta);
  }

  tapKey(usage) {
    this.keyboard.tapKey(usage);
  }

  tapModifier(usage) {
    this.#latches.tap(usage, performance.now());
  }

  /** The picture's rectangle in the window. */
  contentRect() {
    return fitPicture(this.#picture, this.video.getBoundingClientRect());
  }

  focus() {
    this.video.focus({ preventScroll: true });
  }

  isFullscreen() {
    return platform.fullscreen.on;
  }

  toggleFullscreen() {
    platform.fullscreen.toggle();
    this.focus();
  }

  render() {
    const words = wordsFor(this.host);
    this.video.setAttribute("aria-label", words.screen);
    this.proxy.setAttribute("aria-label", words.typeHere);
    this.#renderCover();
    this.#renderNotice();
    this.strip.render();
    this.renderLatency();
  }

  renderLatency() {
    const card = this.stage.querySelector(".latency");
    renderLatencyCard(card, this.statistics, preferences.showsLatency);
    this.strip.renderRoute();
  }

  /** Where the pointer moves relatively, nothing but this dot shows where it is. */
  renderCursor() {
    const cursor = this.stage.querySelector(".fake-cursor");
    const onTrackpad = this.touching && preferences.pointerMode.touch === "trackpad";
    const shown = onTrackpad || document.pointerLockElement === this.video;
    cursor.toggleAttribute("hidden", !shown);
    if (!shown) return;
    const { left, top, width, height } = this.contentRect();
    const { x, y } = this.pointer.position;
    cursor.style.translate = `${left + x * width}px ${top + y * height}px`;
  }

  releaseKeys() {
    this.keyboard.releaseKeys();
    this.gestures.cancel();
    this.pointer.releaseButtons();
  }

  releaseAll() {
    this.releaseKeys();
    this.#latches.releaseAll();
  }

  async disconnect() {
    const holdsModifiers = this.#latches.mask !== 0;
    const isYoung = performance.now() - this.#session.startedAt <= ASK_TO_LEAVE_AFTER_MS;
    const leaves = (isYoung && !holdsModifiers) || await confirm({
      title: t("Disconnect from “{name}”?", { name: hostTitle(this.host) }),
      message: holdsModifiers ? t("Latched modifier keys will be released.") : "",
      action: t("Disconnect"),
    });
    if (!leaves) return;
    this.end();
    this.#onLeave();
  }

  end() {
    this.releaseAll();
    this.#session.close();
  }

  teardown() {
    this.#listeners.abort();
    if (document.pointerLockElement) document.exitPointerLock();
    this.statistics.stop();
    this.strip.remove();
    document.documentElement.classList.remove("dark");
    dropCachedStyles();
  }

  #makeInputDevices() {
    const shared = { send: (frame) => this.send(frame), latches: this.#latches };
    this.keyboard = new RemoteKeyboard({
      ...shared,
      swapsForMac: () => platform.pcKeyboard && this.host.system !== "windows",
      now: () => performance.now(),
    });
    this.pointer = new RemotePointer({
      ...shared,
      contentRect: () => this.contentRect(),
      onMove: () => this.renderCursor(),
    });
    this.gestures = new Gestures({
      pointer: this.pointer,
      settings: () => preferences,
      onPinch: (from, to) => this.#pinch(from, to),
    });
  }

  #sendKeyboardLayout() {
    const layout = preferences.layouts[this.host.key];
    if (layout && layout !== "text") this.send(encode.keyboardLayout(layout));
  }

  #showPicture(size) {
    this.#picture = size;
    if (!this.#session.live) this.live();
  }

  #pinch(from, to) {
    this.#zoom = pinched(this.#zoom, from, to, this.stage.getBoundingClientRect());
    const { scale, x, y } = this.#zoom;
    this.video.style.transform = `translate(${x}px, ${y}px) scale(${scale})`;
    this.#session.viewport();
    this.renderCursor();
  }

  #renderCover() {
    const cover = this.stage.querySelector(".switch-cover");
    const { switching, display } = this.choice;
    const wallpaper = switching && wallpaperOf(this.host, display);
    cover.hidden = !switching;
    fill(cover, html`${wallpaper && html`<img src="${wallpaper}" alt="">`}${vemlin()}`);
  }

  #renderNotice() {
    const bar = this.stage.querySelector(".notice");
    bar.hidden = this.noticeText === "" || this.noticeText === this.#dismissedNotice;
    fill(bar.querySelector("p"), html`${this.noticeText}`);
  }

  #dismissNotice() {
    this.#dismissedNotice = this.noticeText;
    this.#renderNotice();
    this.focus();
  }
}
