import assert from "node:assert/strict";
import { test } from "node:test";

import { fill, html } from "../app/ui/markup.js";
import { sources } from "./support/sources.js";

const HOSTILE = `"'><img src=x onerror=a&b>`;
const ESCAPED = "&#34;&#39;&#62;&#60;img src=x onerror=a&#38;b&#62;";

test("a hostile name stays text in content, attributes, lists and nested markup", () => {
  const markup = html`<p title="${HOSTILE}">${[HOSTILE, html`<b>${HOSTILE}</b>`]}</p>`;
  assert.equal(String(markup), `<p title="${ESCAPED}">${ESCAPED}<b>${ESCAPED}</b></p>`);
});

test("text is refused wherever escaping would not make it harmless", () => {
  for (const build of [
    () => html`<p title=${HOSTILE}>`,
    () => html`<p title='${HOSTILE}'>`,
    () => html`<p title="a" ${[HOSTILE]}>`,
    () => html`<p id="${1}" style="background: url(${HOSTILE})">`,
    () => html`<p onclick="${HOSTILE}">`,
    () => html`<${HOSTILE}>`,
  ]) {
    assert.throws(build, TypeError, String(build));
  }
});

test("false and null are nothing, but zero is a number", () => {
  assert.equal(String(html`<p ${false}>${null}${undefined}${0}</p>`), "<p >0</p>");
});

test("nothing but markup from the template tag reaches an element", () => {
  for (const forged of [HOSTILE, { toString: () => HOSTILE, source: HOSTILE }]) {
    assert.throws(() => fill({}, forged), TypeError);
  }
  const parsing = /innerHTML|outerHTML|insertAdjacentHTML|document\.write|DOMParser|cssText/;
  const parsers = sources.filter(({ text }) => parsing.test(text)).map(({ path }) => path);
  assert.deepEqual(parsers, ["ui/markup.js"]);
});
