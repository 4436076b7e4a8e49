// The way from one screen to the next. A screen moves on through `go` and never imports the screen
// that comes next, so that no two screens need each other; the entry module hands in the screens.

const screens = {};

/** Called once by the entry module, before the first screen shows. */
export function setScreens({ home, connect, addComputer, settings }) {
  Object.assign(screens, { home, connect, addComputer, settings });
}

export const go = {
  /** The host list, or the onboarding page while nothing is paired. */
  home: () => screens.home(),
  /** A new connection to `host`, which ends the one on screen. */
  connect: (host, displayID, options) => screens.connect(host, displayID, options),
  /** The "Add Computer" sheet, with what went wrong and the nearby host that is meant. */
  addComputer: (error, target) => screens.addComputer(error, target),
  /** The Settings sheet; `view` is the session view that it was opened from. */
  settings: (view) => screens.settings(view),
};
