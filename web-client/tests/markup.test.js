import assert from "node:assert/strict";
import { test } from "node:test";

import { fill, html } from "../app/ui/markup.js";
import { sources } from "./support/sources.js";

const HOSTILE = `"'><img src=x onerror=a&b>`;
const ESCAPED = "&#34;&#39;&#62;&#60;img src=x onerror=a&#38;b&#62;";

test("a hostile name stays text in content, attributes, lists and nested markup", () => {
  const markup = html`<p title="${HOSTILE}">${[HOSTILE, html`<b>${HOSTILE}</b>`]}</p>`;
  assert.equal(String(markup), `<p title="${ESCAPED}">${ESCAPED}<b>${ESCAPED}</b></p>`);
  const past = html`<style>p{}</style><!-- <a href=" --><p id="${HOSTILE}">${HOSTILE}`;
  assert.equal(String(past), `<style>p{}</style><!-- <a href=" --><p id="${ESCAPED}">${ESCAPED}`);
});

test("text is refused wherever escaping would not make it harmless", () => {
  for (const build of [
    () => html`<p title=${HOSTILE}>`,
    () => html`<p title='${HOSTILE}'>`,
    () => html`<p title="a" ${[HOSTILE]}>`,
    () => html`<p id="${1}" style="background: url(${HOSTILE})">`,
    () => html`<p onclick="${HOSTILE}">`,
    () => html`<${HOSTILE}>`,
    () => html`<p title="a b="${HOSTILE}>`,
    () => html`<style>p { color: ${"red"} }</style>`,
    () => html`<STYLE media="screen">p {}${html`<b></b>`}`,
    () => html`<script type="module">let name = "${"x"}";</script>`,
    () => html`<svg><style>${"p {}"}</style></svg>`,
    () => html`<meta http-equiv="refresh" content="${"0; url=javascript:alert(1)"}">`,
    () => html`<svg><set attributeName="href" to="${"javascript:alert(1)"}"/></svg>`,
    () => html`<p style="${html`color: ${"red"}`}">`,
    () => html`<p onclick="${html`${"alert(1)"}`}">`,
  ]) {
    assert.throws(build, TypeError, String(build));
  }
});

const PAGE = "https://tessary.example/support/";
const PICTURE = "data:image/jpeg;base64,/9j/4AAQ";
const DRAWING = "data:image/svg+xml,<svg/>";
const URLS = [
  PAGE, PICTURE, DRAWING, "http://tessary.example/", "javascript:alert(1)", " JavaScript:alert(1)",
  "java\nscript:alert(1)", "data:text/html,<script>alert(1)</script>", "/support/", "#top",
  "//tessary.example/",
];

test("a URL is text only where it can lead to nothing but a web page or a picture", () => {
  for (const [build, taken] of [
    [(url) => html`<a class="row" href="${url}" target="_blank">`, [PAGE]],
    [(url) => html`<A title="a>b" HREF="${url}#top">`, [PAGE]],
    [(url) => html`<area href="${url}">`, [PAGE]],
    [(url) => html`<img alt="" src="${url}">`, [PAGE, PICTURE, DRAWING]],
    [(url) => html`<a data-href="${url}">`, URLS],
    [(url) => html`<a href="https://${url}">`, []],
    [(url) => html`<img srcset="${url}">`, []],
    [(url) => html`<video poster="${url}">`, []],
    [(url) => html`<iframe src="${url}">`, []],
    [(url) => html`<script src="${url}">`, []],
    [(url) => html`<link rel="icon" href="${url}">`, []],
    [(url) => html`<form action="${url}"><button formaction="${url}">`, []],
    [(url) => html`<svg><a xlink:href="${url}"></a><use href="${url}"/></svg>`, []],
  ]) {
    const accepted = URLS.filter((url) => {
      try {
        return build(url) !== undefined;
      } catch (error) {
        assert.ok(error instanceof TypeError, String(error));
        return false;
      }
    });
    assert.deepEqual(accepted, taken, String(build));
  }
  assert.throws(() => html`<a href="${html`${PAGE}`}">`, TypeError);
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
