// What the window shows, where the keyboard's focus is, and what a screen reader is told.

import { el, html } from "./markup.js";

/** A live region speaks only of a change, so it has to be empty for a moment first. */
const ANNOUNCE_AFTER_MS = 50;

export const app = document.getElementById("app");

const announcer = document.body.appendChild(el(html`<div class="sr" aria-live="assertive"></div>`));

let visit = null;

/** Leaves the place that the user was in. The signal aborts when the new one is left in turn. */
export function beginVisit() {
  visit?.abort();
  visit = new AbortController();
  return visit.signal;
}

export function showScreen(...elements) {
  app.replaceChildren(...elements);
}

/**
 * WebKit (seen in 2.50) keeps every style that it has worked out until a style sheet changes, and
 * works them all out anew when the root's classes do: half a megabyte for each session.
 */
export function dropCachedStyles() {
  const [sheet] = document.styleSheets;
  sheet.deleteRule(sheet.insertRule("html {}", sheet.cssRules.length));
}

/**
 * Gives a function that puts the focus back where it is now or, when that element has been rebuilt
 * meanwhile, on the one with the same data-focus name.
 */
export function rememberFocus() {
  const focused = document.activeElement;
  const name = focused?.dataset.focus;
  return () => {
    const rebuilt = name && document.querySelector(`[data-focus="${CSS.escape(name)}"]`);
    (rebuilt || focused)?.focus({ preventScroll: true });
  };
}

/** Moves the focus `delta` places among the controls in `root`, round the ends. */
export function moveFocus(root, delta) {
  const controls = [...root.querySelectorAll("button:enabled, input:enabled, a[href]")];
  const at = controls.indexOf(document.activeElement);
  const from = at < 0 && delta < 0 ? 0 : at;
  controls.at((from + delta) % controls.length)?.focus({ focusVisible: true });
}

export function announce(text) {
  announcer.textContent = "";
  setTimeout(() => {
    announcer.textContent = text;
  }, ANNOUNCE_AFTER_MS);
}
