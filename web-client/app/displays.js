// Which of the host's displays a session shows, and whether its picture has arrived.

import { mainDisplay } from "./hosts.js";
import { encode } from "./protocol.js";

export class DisplayChoice {
  /** The host's last display list. */
  displays = [];
  /** The id being viewed; null before the first list. */
  display = null;
  /** True from a change of display until the new display's first picture. */
  switching = false;

  #session;
  #wantedDisplay;
  #onChange;
  #onSwitch;

  constructor(session, wantedDisplay, { onChange, onSwitch }) {
    this.#session = session;
    this.#wantedDisplay = wantedDisplay;
    this.#onChange = onChange;
    this.#onSwitch = onSwitch;
    session.on("picture", () => {
      this.switching = false;
      onChange();
    });
  }

  get index() {
    return this.displays.findIndex(({ id }) => id === this.display);
  }

  /** Takes a display list. Each asks for a display anew: the host's capture may have restarted. */
  list(displays) {
    this.displays = displays;
    if (this.index < 0) this.display = null;
    const wanted = this.#find(this.#wantedDisplay) ?? mainDisplay(displays);
    this.select(this.display ?? wanted?.id);
  }

  select(id) {
    const chosen = this.#find(id);
    if (!chosen) return;
    const isSwitch = this.display !== null && this.display !== id;
    this.switching ||= isSwitch;
    this.display = this.#wantedDisplay = id;
    this.#session.send(encode.selectDisplay(id));
    this.#onChange();
    if (isSwitch) this.#onSwitch(chosen);
  }

  /** Moves to the next (1) or the previous (-1) display, round the list. */
  step(delta) {
    const count = this.displays.length;
    if (count > 1) this.select(this.displays[(this.index + delta + count) % count].id);
  }

  #find(wanted) {
    return this.displays.find(({ id }) => id === wanted);
  }
}
