// What the page keeps between runs: details of each host (IndexedDB) and the input settings (local
// storage). Which hosts are paired is the program's to say; these records only add to that.

import { t } from "./strings.js";

const DATABASE = "dorvik";
const STORE = "kv";
const SETTINGS_KEY = "inputSettings";
const DEFAULT_HOST_NAME = "Mac";

function openDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE);
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function transact(mode, operate) {
  const database = await openDatabase();
  try {
    return await new Promise((resolve, reject) => {
      const transaction = database.transaction(STORE, mode);
      const request = operate(transaction.objectStore(STORE));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onabort = () => reject(transaction.error);
    });
  } finally {
    database.close();
  }
}

export const load = (key) => transact("readonly", (store) => store.get(key));
export const save = (key, value) => transact("readwrite", (store) => store.put(value, key));
export const remove = (key) => transact("readwrite", (store) => store.delete(key));

/** For `catch`: what is stored is a convenience, and no screen stops because it failed. */
export function storageFailed(error) {
  console.warn("storage:", error);
}

let lastInLine = Promise.resolve();

/** Each change rewrites the whole host list, so the jobs on it run one at a time, in call order. */
function inTurn(job) {
  const result = lastInLine.then(job);
  lastInLine = result.catch(() => {});
  return result;
}

async function readHosts() {
  const stored = await load("hosts");
  if (Array.isArray(stored)) return stored;
  // Early versions knew a single host and kept only its key.
  const key = await load("host");
  const converted = key ? [{ key, name: DEFAULT_HOST_NAME }] : [];
  await save("hosts", converted);
  return converted;
}

export function hosts() {
  return inTurn(readHosts);
}

/** Merges `fields` into the host's record, creating it if need be. Resolves with the record. */
export function upsertHost(key, fields) {
  return inTurn(async () => {
    const list = await readHosts();
    let record = list.find((host) => host.key === key);
    if (!record) list.push((record = { key, name: DEFAULT_HOST_NAME }));
    Object.assign(record, fields);
    await save("hosts", list);
    return record;
  });
}

export function forgetHost(key) {
  return inTurn(async () => {
    const list = await readHosts();
    await save("hosts", list.filter((host) => host.key !== key));
  });
}

export function fingerprint(key) {
  return key.slice(0, 24).toUpperCase().replace(/.{4}(?=.)/g, "$&-");
}

export function hex(bytes) {
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, "0")).join("");
}

export function unhex(text) {
  return Uint8Array.from(text.match(/../g) ?? [], (pair) => parseInt(pair, 16));
}

export const DEFAULT_SETTINGS = Object.freeze({
  pointerMode: { touch: "direct", mouse: "direct" },
  trackpadSpeed: 1,
  naturalScroll: true,
  scrollSpeed: 1,
  audio: "browser",
  showsLatency: false,
  globeSwitchesDisplay: true,
  layouts: {},
  strip: { edge: null, position: 0.5, docked: false, showsKeys: false },
  quality: "auto",
});

export function settings() {
  const defaults = structuredClone(DEFAULT_SETTINGS);
  try {
    const stored = JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "{}");
    return {
      ...defaults,
      ...stored,
      strip: { ...defaults.strip, ...stored.strip },
      pointerMode: { ...defaults.pointerMode, ...stored.pointerMode },
    };
  } catch {
    return defaults;
  }
}

export function saveSettings(value) {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(value));
  } catch (error) {
    storageFailed(error);
  }
}

const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

/** How long ago `date` was, in words; null without a date. */
export function relativeAge(date, now = new Date()) {
  if (!date) return null;
  const age = new Date(now) - new Date(date);
  if (age < MINUTE_MS) return t("just now");
  if (age < HOUR_MS) return t("{n}m ago", { n: Math.floor(age / MINUTE_MS) });

  const midnight = (moment) => new Date(moment).setHours(0, 0, 0, 0);
  // Rounded, because the day on which the clocks change is not 24 hours long.
  const days = Math.round((midnight(now) - midnight(date)) / DAY_MS);
  if (age < 12 * HOUR_MS || days === 0) return t("{n}h ago", { n: Math.floor(age / HOUR_MS) });
  return days === 1 ? t("yesterday") : t("{n}d ago", { n: days });
}
