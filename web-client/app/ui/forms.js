// The pieces that sheets are made of.

import { icon } from "./icons.js";
import { html } from "./markup.js";

/** A group of rows, with an optional title above it and an optional note below. */
export function formSection({ title, rows, note }) {
  return html`
    <section class="form-section">
      ${title && html`<h3>${title}</h3>`}
      <div class="form-group">${rows}</div>
      ${note && html`<p class="form-foot">${note}</p>`}
    </section>`;
}

/** A row that is a button as a whole. */
export function buttonRow({ title, action, symbol, style = "tinted" }) {
  return html`
    <button class="form-row ${style}" data-action="${action}" data-focus="${action}">
      ${symbol}<span>${title}</span>
    </button>`;
}

export function valueRow(title, value) {
  return html`<div class="form-row"><p>${title}</p><p class="value">${value}</p></div>`;
}

export function errorRow(text) {
  return html`
    <div class="form-row error" role="alert">${icon("triangle-alert")}<p>${text}</p></div>`;
}

/** Keeps a button enabled only while its field is valid, and lets Enter in the field press it. */
export function linkFieldToButton(field, button, isValid) {
  const refresh = () => {
    button.disabled = !isValid(field.value);
  };
  field.addEventListener("input", refresh);
  field.addEventListener("keydown", (event) => {
    if (event.key !== "Enter" || event.isComposing) return;
    event.preventDefault();
    button.click();
  });
  refresh();
}
