// Decides, for each key event of a live session, whether it is the host's or the page's.

import { preferences } from "../preferences.js";
import { encode, hidUsage } from "../protocol.js";
import { isDialogOpen } from "../ui/dialogs.js";

const DISPLAY_STEPS = { ArrowLeft: -1, ArrowRight: 1 };
/** The keys of an on-screen keyboard that type no text. */
const PROXY_KEYS = /^(Backspace|Enter|Tab|Escape|Arrow\w+)$/;

function consume(event) {
  event.preventDefault();
  event.stopPropagation();
}

/** Listens for the keys of a SessionView until `signal` aborts. */
export function listenForKeys(view, signal) {
  const { keyboard, proxy, strip } = view;

  const isForPage = ({ target }) =>
    isDialogOpen() || strip.hasKeyboard || target.matches?.("input, textarea");

  function shortcutFor(event) {
    const step = DISPLAY_STEPS[event.code];
    if (step && preferences.globeSwitchesDisplay && event.getModifierState("Fn")) {
      return () => view.stepDisplay(step);
    }
    if (event.code === "F11") return () => view.toggleFullscreen();
    // Tab goes to the host like any other key, so this is the keyboard's way to the strip.
    if (event.code === "Home" && event.ctrlKey && event.altKey) return () => strip.takeKeyboard();
    return null;
  }

  function onKeyDown(event) {
    if (isForPage(event)) return;
    const shortcut = shortcutFor(event);
    if (shortcut) {
      consume(event);
      if (!event.repeat) shortcut();
    } else if (keyboard.down(event)) {
      consume(event);
      strip.show();
    }
  }

  // A release always goes through: the key may have gone down before a dialog opened.
  function onKeyUp(event) {
    if (keyboard.up(event)) consume(event);
  }

  function onProxyKeyDown(event) {
    if (event.isComposing || !PROXY_KEYS.test(event.key)) return;
    event.preventDefault();
    view.tapKey(hidUsage(event.key));
  }

  function onProxyInput(event) {
    if (event.isComposing || !proxy.value) return;
    view.send(encode.text(proxy.value));
    proxy.value = "";
  }

  window.addEventListener("keydown", onKeyDown, { capture: true, signal });
  window.addEventListener("keyup", onKeyUp, { capture: true, signal });
  window.addEventListener("blur", () => view.releaseKeys(), { signal });
  proxy.addEventListener("keydown", onProxyKeyDown, { signal });
  proxy.addEventListener("input", onProxyInput, { signal });
  proxy.addEventListener("compositionend", onProxyInput, { signal });
}
