// Everything modal: alerts, menus and sheets. They stack, and only the top one takes input.

import { t } from "../strings.js";
import { el, html } from "./markup.js";
import { app, moveFocus, rememberFocus } from "./screen.js";

const MENU_MARGIN = 8;

/** The open dialogs, bottom first. */
const stack = [];

export function isDialogOpen() {
  return stack.length > 0;
}

export function closeDialogs() {
  while (isDialogOpen()) stack.at(-1).close();
}

function exposeTopDialog() {
  app.inert = isDialogOpen();
  for (const dialog of stack) dialog.scrim.inert = dialog !== stack.at(-1);
}

document.addEventListener("keydown", (event) => {
  const top = stack.at(-1);
  if (!top || (event.key !== "Escape" && event.code !== "Tab")) return;
  event.preventDefault();
  event.stopPropagation();
  if (event.key === "Escape") top.close();
  else moveFocus(top.panel, event.shiftKey ? -1 : 1);
});

/**
 * Shows markup over a scrim and gives {scrim, panel, close}. Escape closes it, as does a click
 * outside unless `needsAnswer`; `onClose` gets whatever `close` was called with.
 */
export function openDialog(markup, { clear = false, needsAnswer = false, onClose } = {}) {
  const restoreFocus = rememberFocus();
  const scrim = el(html`<div class="scrim ${clear && "clear"}">${markup}</div>`);
  const dialog = {
    scrim,
    panel: scrim.firstElementChild,
    close(answer) {
      if (!stack.includes(dialog)) return;
      stack.splice(stack.indexOf(dialog), 1);
      scrim.remove();
      exposeTopDialog();
      restoreFocus();
      onClose?.(answer);
    },
  };
  // Both ends of the click count: a drag that selects a field's text may well end outside.
  let pressedOutside = false;
  scrim.addEventListener("mousedown", (event) => {
    pressedOutside = event.target === scrim;
    if (pressedOutside) event.preventDefault();
  });
  scrim.addEventListener("mouseup", (event) => {
    if (pressedOutside && event.target === scrim && !needsAnswer) dialog.close();
  });

  stack.push(dialog);
  document.body.append(scrim);
  exposeTopDialog();
  return dialog;
}

function alertButton({ title, style }, index) {
  return html`<button class="${style}" data-index="${index}">${title}</button>`;
}

/**
 * Asks a question. `buttons` are {title, style, cancel} and `input` is {value, placeholder}.
 * Resolves with the {index} of the chosen button and the field's {value}. Escape chooses the button
 * marked cancel (-1 without one) and Enter the bold one, unless the user has moved to another.
 */
export function alert({ title, message, buttons, input }) {
  const cancelIndex = buttons.findIndex(({ cancel }) => cancel);
  const defaultIndex = buttons.findIndex(({ style }) => style?.split(" ").includes("bold"));

  return new Promise((resolve) => {
    const { panel, close } = openDialog(html`
      <div class="alert" role="alertdialog" aria-modal="true" aria-label="${title}" tabindex="-1"
          aria-describedby="alert-message-${stack.length}">
        <div class="alert-body">
          <h2>${title}</h2>
          <p id="alert-message-${stack.length}">${message}</p>
          ${input && html`
            <input type="text" value="${input.value}" placeholder="${input.placeholder}"
                aria-label="${title}" spellcheck="false">`}
        </div>
        <div class="buttons">${buttons.map(alertButton)}</div>
      </div>`, {
      needsAnswer: true,
      onClose: (index = cancelIndex) => resolve({ index, value: field?.value }),
    });
    const field = panel.querySelector("input");

    panel.addEventListener("click", ({ target }) => {
      if (target.dataset.index) close(Number(target.dataset.index));
    });
    panel.addEventListener("keydown", (event) => {
      if (event.key !== "Enter" || event.isComposing) return;
      event.preventDefault();
      // A held Enter is left over from whatever opened this dialog.
      if (!event.repeat) close(Number(event.target.dataset.index ?? defaultIndex));
    });
    (field ?? panel.querySelector("button")).focus();
    field?.select();
  });
}

/** Asks before doing something, with Cancel as the default. Resolves with true to go ahead. */
export async function confirm({ title, message, action, destructive = true }) {
  const { index } = await alert({
    title,
    message,
    buttons: [
      { title: t("Cancel"), style: "bold", cancel: true },
      { title: action, style: destructive ? "destructive" : "" },
    ],
  });
  return index === 1;
}

export function inform(title, message) {
  return alert({ title, message, buttons: [{ title: t("OK"), style: "bold", cancel: true }] });
}

function placeMenu(panel, anchor) {
  const { right, top, bottom } = anchor instanceof Element
    ? anchor.getBoundingClientRect()
    : new DOMRect(anchor.clientX, anchor.clientY);
  const { offsetWidth: width, offsetHeight: height } = panel;
  const left = Math.min(innerWidth - width - MENU_MARGIN, right - width);
  const fitsBelow = bottom + height + 2 * MENU_MARGIN <= innerHeight;
  const y = fitsBelow ? bottom + MENU_MARGIN : top - height - MENU_MARGIN;
  panel.style.left = `${Math.max(MENU_MARGIN, left)}px`;
  panel.style.top = `${Math.max(MENU_MARGIN, y)}px`;
}

/** Pops a menu up by an element or at a mouse event's point; `onPick` gets the chosen button. */
export function menu(anchor, markup, onPick) {
  const { scrim, panel, close } = openDialog(
    html`<div class="menu" role="menu">${markup}</div>`, { clear: true });
  placeMenu(panel, anchor);

  scrim.addEventListener("contextmenu", (event) => event.preventDefault());
  panel.addEventListener("click", ({ target }) => {
    const button = target.closest("button:enabled");
    if (!button) return;
    close();
    onPick(button);
  });
  panel.addEventListener("keydown", (event) => {
    const delta = { ArrowDown: 1, ArrowUp: -1 }[event.key];
    if (!delta) return;
    event.preventDefault();
    moveFocus(panel, delta);
  });
  panel.querySelector("button:enabled")?.focus();
}

/** A menu's button. `pick` and `value` come back in its dataset; `checked` makes it a choice. */
export function menuItem({ title, pick, value, symbol, style, checked }) {
  const role = checked === undefined
    ? html`role="menuitem"`
    : html`role="menuitemradio" aria-checked="${String(checked)}"`;
  return html`
    <button ${role} class="${style}" data-pick="${pick}" data-value="${value}">
      <span>${title}</span>${symbol}
    </button>`;
}

/** A sheet with a title bar. `start` and `end` are the titles of the bar's closing buttons. */
export function sheet({ title, start, end, content, onClose }) {
  const closer = (text, style) =>
    text && html`<button class="btn btn-plain ${style}" data-close>${text}</button>`;
  const dialog = openDialog(html`
    <div class="sheet" role="dialog" aria-modal="true" aria-label="${title}" tabindex="-1">
      <div class="sheet-bar">${closer(start, "start")}<h2>${title}</h2>${closer(end, "end")}</div>
      <div class="form">${content}</div>
    </div>`, { onClose });
  dialog.panel.querySelector("[data-close]").addEventListener("click", () => dialog.close());
  return dialog;
}
