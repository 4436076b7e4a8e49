// The page's words. A text's English wording is its key, so English needs entries only for plurals.

import { ES } from "./strings/es.js";

const EN = {
  "{n} displays": { one: "{n} display", other: "{n} displays" },
  "{n} seconds": { one: "{n} second", other: "{n} seconds" },
  "{n} milliseconds": { one: "{n} millisecond", other: "{n} milliseconds" },
  "“{name}” has {n} displays.": {
    one: "“{name}” has {n} display.",
    other: "“{name}” has {n} displays.",
  },
};

export const TABLES = Object.freeze({ en: EN, es: ES });

/** The first language with a table among the override and the preferred ones; else English. */
export function pick(languages, override) {
  const wanted = [override ?? "", ...languages].map((tag) => tag.toLowerCase().split("-")[0]);
  return wanted.find((language) => Object.hasOwn(TABLES, language)) ?? "en";
}

export const lang = pick(navigator.languages, new URLSearchParams(location.search).get("lang"));

const table = TABLES[lang];
const plurals = new Intl.PluralRules(lang);

/** The text for `key`, its {placeholders} filled from `values`; `values.n` chooses the plural. */
export function t(key, values = {}) {
  const entry = Object.hasOwn(table, key) ? table[key] : key;
  const text = typeof entry === "string" ? entry : (entry[plurals.select(values.n)] ?? entry.other);
  return text.replace(/\{(\w+)\}/g, (placeholder, name) =>
    Object.hasOwn(values, name) ? values[name] : placeholder);
}
