import "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import { TABLES, pick, t } from "../app/strings.js";
import { sources } from "./support/sources.js";

const placeholders = (text) => (text.match(/\{\w+\}/g) ?? []).sort();

test("every key in use has its Spanish", () => {
  const calls = sources
    .filter(({ path }) => path !== "strings.js")
    .flatMap(({ path, text }) =>
      [...text.matchAll(/\bt\(\s*(?:"([^"]*)")?/g)].map(([, key]) => ({ path, key })));
  assert.ok(calls.length > 200);
  // A key that is not written out in its call shows up here as undefined.
  assert.deepEqual(calls.filter(({ key }) => !Object.hasOwn(TABLES.es, key)), []);
});

test("every translation keeps its key's placeholders, and plurals come in pairs", () => {
  for (const [key, entry] of Object.entries(TABLES.es)) {
    const isPlural = typeof entry !== "string";
    assert.equal(key in TABLES.en, isPlural, key);
    for (const text of isPlural ? [entry.one, entry.other] : [entry]) {
      assert.deepEqual(placeholders(text), placeholders(key), key);
    }
  }
});

test("the override wins, then the first preferred language that has a table", () => {
  for (const [languages, override, expected] of [
    [["ES-es", "en"], null, "es"],
    [["fr", "es-MX"], "de", "es"],
    [["fr", "de"], null, "en"],
    [["es"], "en", "en"],
    [["es"], "constructor", "es"],
  ]) {
    assert.equal(pick(languages, override), expected);
  }
});

test("plurals follow n in both languages", async () => {
  location.search = "?lang=es";
  const spanish = await import("../app/strings.js?again");
  const forms = (translate) => [0, 1, 2].map((n) => translate("{n} displays", { n }));
  assert.deepEqual(forms(t), ["0 displays", "1 display", "2 displays"]);
  assert.deepEqual(forms(spanish.t), ["0 pantallas", "1 pantalla", "2 pantallas"]);
});

test("values are inserted as they are, once", () => {
  assert.equal(t("{name}, {w} by {h}", { name: "$& {w}", w: 1 }), "$& {w}, 1 by {h}");
  assert.equal(t("toString"), "toString");
});
