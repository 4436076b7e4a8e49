// The desktop transport: the one module that talks to the program. Requests go out through the web
// view's message channel and page messages come in through `window.dorvik.receive`.

import { fromBase64, toBase64 } from "./base64.js";
import { decode } from "./protocol.js";
import { t } from "./strings.js";

export const STEPS = Object.freeze(["reach", "secure", "approve", "video"]);
/** Seconds that each step may take. */
export const STEP_TIMEOUT = Object.freeze({ reach: 6, secure: 4, approve: 10, video: 5 });
/** Seconds for two people to compare a six-digit code and allow the pairing. */
export const PAIR_CODE_WAIT = 70;
/** The program does not say which way a connection goes, so every session reports this route. */
export const LOCAL_ROUTE = "Red local";

/** On the root element, makes the page see-through over the picture that the program draws. */
const NATIVE_VIDEO = "native-video";

const desktop = Boolean(window.dorvikLinux);

/** The session on screen or connecting. */
let active = null;
/** Receivers of page messages: one-shot under a request's id, standing under a message kind. */
const waiting = new Map();
let asked = 0;

function post(message) {
  window.ipc.postMessage(JSON.stringify(message));
}

function receive(data) {
  const receiver = waiting.get(data.id ?? data.s);
  if (receiver) receiver(data);
  else active?.receive(data);
}

function ask(request) {
  const id = ++asked;
  return new Promise((resolve) => {
    waiting.set(id, (answer) => {
      waiting.delete(id);
      resolve(answer);
    });
    post({ ...request, id });
  });
}

/** Has the program send the messages of one kind, now and at every change. */
function watch(kind, callback) {
  waiting.set(kind, callback);
  post({ s: kind });
}

export const platform = {
  name: desktop ? "linux" : "browser",
  pcKeyboard: desktop,
  version: new URLSearchParams(location.search).get("version"),
  fullscreen: { on: false, toggle: () => post({ s: "fullscreen" }) },
  watchHosts: (callback) => watch("hosts", callback),
  forget: (key) => post({ s: "forget", key }),
  /** Reads a pairing link; null stands for the one on the clipboard. */
  invite: (link) => ask({ s: "invite", link }),
  launchInvite: () => ask({ s: "launch" }),
  onLaunch: (callback) => waiting.set("launched", callback),
  openPairing: () => ask({ s: "openpairing" }),
  onUpdate: (callback) => watch("update", callback),
  onAccount: (callback) => watch("account", callback),
  signIn: (email) => ask({ s: "signin", email }),
  verify: (email, code) => ask({ s: "verify", email, code }),
  signOut: () => post({ s: "signout" }),
  deleteAccount: () => ask({ s: "deleteaccount" }),
};

window.dorvik = { receive };
waiting.set("fullscreen", ({ on }) => {
  platform.fullscreen.on = on;
});

/** Why a session ended, and in which of the STEPS. */
export class Failure extends Error {
  constructor(kind, detail, step = null) {
    super(detail || kind);
    this.kind = kind;
    this.step = step;
  }
}

/** Typing a host's code is not a way to pair here: the program pairs by link or by comparing. */
export async function pairWithCode() {
  throw new Failure("badCode", t("Pairing with a code isn’t available on Linux yet."));
}

/**
 * One connection to a host. Its events, with their details: "step" {step}, "paircode" {code},
 * "admitted" {hostName}, "message" {message}, "picture" {width, height}, "stats" {stats},
 * "failed" {failure} and "closed".
 */
export class Session extends EventTarget {
  clock = { offsetMicros: 0, rtt: Infinity };
  startedAt = performance.now();
  hasTurn = false;
  /** The step under way, and when it began. */
  current = null;
  stepStarted = this.startedAt;
  live = false;
  ended = false;
  hostName = null;
  stats = null;

  #stepTimer = null;
  /** The element that the picture is drawn under, from the moment the program announces video. */
  #video = null;
  #stopWatchingVideo = null;

  /** `pairing` is null for a paired host, {} to pair by link, {request: true} to pair by code. */
  constructor(host, { pairing = null, relayOnly = false } = {}) {
    super();
    this.host = host;
    this.pairing = pairing;
    this.relayOnly = relayOnly;
    this.steps = STEPS.filter((step) => pairing || step !== "approve");
  }

  /** Calls `listener` with the detail of each event of one type. */
  on(type, listener) {
    this.addEventListener(type, (event) => listener(event.detail));
  }

  start() {
    active?.close();
    active = this;
    this.step("reach");
    const { key, alias, name } = this.host;
    const request = Boolean(this.pairing?.request);
    const pair = this.pairing !== null && !request;
    post({ s: "connect", key, name: alias || name, pair, request });
  }

  step(step, seconds = STEP_TIMEOUT[step]) {
    this.current = step;
    this.stepStarted = performance.now();
    clearTimeout(this.#stepTimer);
    this.#stepTimer = setTimeout(() => {
      this.fail(new Failure("timeout", t("Timed out ({n} s)", { n: seconds }), step));
    }, seconds * 1000);
    this.#emit("step", { step });
  }

  fail(failure) {
    if (this.ended) return;
    failure.step ??= this.current;
    this.close();
    this.#emit("failed", { failure });
  }

  receive(m) {
    if (this.ended) return;
    switch (m.s) {
      case "step":
        return this.step(m.step);
      case "paircode":
        this.step("approve", PAIR_CODE_WAIT);
        return this.#emit("paircode", { code: m.code });
      case "admitted":
        this.hostName = m.hostName;
        return this.#emit("admitted", { hostName: m.hostName });
      case "message":
        return this.#emit("message", { message: decode(fromBase64(m.b)) });
      case "video":
        return desktop ? this.#watchVideo() : undefined;
      case "picture":
        return this.#showPicture(m.w, m.h);
      case "stats":
        this.stats = { route: LOCAL_ROUTE, ...m.stats };
        return this.#emit("stats", { stats: this.stats });
      case "failed":
        return this.fail(new Failure(m.kind, failureDetail(m), m.step));
    }
  }

  /** Ends the steps: the first picture is on screen. */
  firstFrame() {
    if (this.live || this.ended) return;
    this.live = true;
    clearTimeout(this.#stepTimer);
    this.#emit("step", { step: null });
  }

  /** Tells the program where to draw. Resizes report themselves; a zoom has to call this. */
  viewport() {
    if (this.ended || !this.#video) return;
    const { left, top, width, height } = this.#video.getBoundingClientRect();
    post({ s: "viewport", x: left, y: top, w: width, h: height });
  }

  send(bytes) {
    if (!this.ended) post({ s: "send", b: toBase64(bytes) });
  }

  confirmPairCode() {
    if (!this.ended) post({ s: "confirmpaircode" });
  }

  /** Does nothing: the program sets the stream's quality itself. */
  sendJSON() {}

  close() {
    if (this.ended) return;
    this.ended = true;
    clearTimeout(this.#stepTimer);
    this.#stopWatchingVideo?.();
    if (active === this) {
      active = null;
      document.documentElement.classList.remove(NATIVE_VIDEO);
      post({ s: "close" });
    }
    this.#emit("closed");
  }

  #watchVideo() {
    this.#video = document.querySelector(".session video");
    const report = () => this.viewport();
    const observer = new ResizeObserver(report);
    observer.observe(this.#video);
    window.addEventListener("resize", report);
    this.#stopWatchingVideo = () => {
      observer.disconnect();
      window.removeEventListener("resize", report);
    };
    // The observer's first report waits for a rendering, which a minimised window never does.
    report();
  }

  #showPicture(width, height) {
    // A picture ahead of "video" is a late one from the previous connection's decoder.
    if (!this.#video) return;
    document.documentElement.classList.add(NATIVE_VIDEO);
    this.#emit("picture", { width, height });
  }

  #emit(type, detail = {}) {
    this.dispatchEvent(new CustomEvent(type, { detail }));
  }
}

function failureDetail({ by, detail }) {
  if (by === undefined) return detail;
  return t("Another device ({name}) took control of this computer", { name: by });
}
