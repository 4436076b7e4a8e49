// A session's measurements as the latency card and the connection chip show them.

import { REFRESH_MS, ease, settled } from "./readout.js";

const SLOW_ABOVE_MS = 80;

export class Statistics {
  route = null;
  rtt = null;
  framesDropped = 0;
  slow = false;
  shown = { rtt: null, glass: null, fps: null, mbps: null };

  #target = null;
  #timer = null;
  #onChange;
  #onSlowChange;

  constructor({ onChange, onSlowChange }) {
    this.#onChange = onChange;
    this.#onSlowChange = onSlowChange;
  }

  update({ route, rtt, mbps, framesDropped }) {
    const isFirst = this.#target === null;
    const wasSlow = this.slow;
    this.route = route ?? this.route;
    this.rtt = rtt ?? this.rtt;
    this.framesDropped = framesDropped ?? 0;
    this.slow = this.rtt > SLOW_ABOVE_MS || this.framesDropped > 0;

    // The program draws the picture, so the page can neither count its frames nor time them.
    this.#target = { rtt: this.rtt, glass: null, fps: null, mbps: mbps ?? null };
    if (isFirst) this.shown = this.#target;
    this.#easeLater();

    this.#onChange();
    if (!isFirst && this.slow !== wasSlow) this.#onSlowChange();
  }

  stop() {
    clearTimeout(this.#timer);
    this.#timer = null;
  }

  #easeLater() {
    if (this.#timer !== null || settled(this.shown, this.#target)) return;
    this.#timer = setTimeout(() => {
      this.#timer = null;
      this.shown = ease(this.shown, this.#target);
      this.#easeLater();
      this.#onChange();
    }, REFRESH_MS);
  }
}
