// Host records: the program's list joined with the stored details, and what a session adds to them.

import { toBase64 } from "./base64.js";
import { systemName } from "./platform-name.js";
import { hosts, storageFailed, upsertHost } from "./store.js";
import { lang, t } from "./strings.js";

const STATUS_ORDER = ["home", "remote", "relay", "offline"];
const WALLPAPER_JPEG = 0;
/** Wallpapers are kept for good, so a host may not send as much of them as it likes. */
const MOST_WALLPAPERS = 8;
const LARGEST_WALLPAPER_BYTES = 2 * 1024 * 1024;
const FIRST_WINDOWS_11_BUILD = 22000;

/** The stored records; none when storage fails, which costs details but no host. */
export async function storedHosts() {
  try {
    return await hosts();
  } catch (error) {
    storageFailed(error);
    return [];
  }
}

/** Joins a "hosts" message with the stored records. `status` tells a host's status. */
export function mergeHosts(stored, { paired, nearby }) {
  const withKey = (list, key) => list.find((host) => host.key === key);
  return {
    hosts: paired.map(({ key, name }) => ({ ...withKey(stored, key), key, name })),
    status: ({ key }) => (withKey(nearby, key) ? "home" : "offline"),
    unpaired: nearby.filter(({ key, name }) => name && !withKey(paired, key)),
  };
}

/** Reachable hosts first, then the most recently used, then by name. */
export function sortHosts(list, status) {
  const rank = (host) => STATUS_ORDER.indexOf(status(host));
  const lastUsed = (host) => Date.parse(host.lastConnected) || 0;
  return [...list].sort((a, b) =>
    rank(a) - rank(b) ||
    lastUsed(b) - lastUsed(a) ||
    hostTitle(a).localeCompare(hostTitle(b), lang));
}

export function hostTitle(host) {
  return host.alias || host.name;
}

/** "MacBook Pro 14″ · macOS 26.1", or null while either half is unknown. */
export function modelLine(host) {
  if (!host.modelName || !host.os) return null;
  return `${host.modelName} · ${systemName(host)} ${host.os}`;
}

/** Screen readers pass over the inch sign. */
export function spokenInches(text) {
  return text.replaceAll("″", t(" inch"));
}

export function mainDisplay(displays = []) {
  return displays.find((display) => display.isMain) ?? displays[0];
}

/** A display's wallpaper as a data URL, if the host has shared it. */
export function wallpaperOf(host, displayID = mainDisplay(host.displays)?.id) {
  return host.wallpapers?.[displayID];
}

function versionText({ system, os: [major, minor, build] }) {
  if (system !== "windows") return `${major}.${minor}`;
  return build >= FIRST_WINDOWS_11_BUILD ? "11" : String(major);
}

/** The host's wallpapers with a new one, which another makes way for if there are too many. */
function withWallpaper(host, { displayID, data }) {
  const { [displayID]: replaced, ...others } = host.wallpapers ?? {};
  const kept = Object.fromEntries(Object.entries(others).slice(0, MOST_WALLPAPERS - 1));
  return { ...kept, [displayID]: `data:image/jpeg;base64,${toBase64(data)}` };
}

/** The fields that a host's message changes in its record; null when it changes none. */
export function detailsFrom(message, host) {
  switch (message.type) {
    case "displayList":
      return {
        displays: message.displays.map(({ id, name, pixelWidth, pixelHeight, isMain }) =>
          ({ id, name, w: pixelWidth, h: pixelHeight, isMain })),
      };
    case "hostInfo": {
      const { modelIdentifier, modelName, system, sharesWallpaper } = message;
      const details = { modelIdentifier, modelName, system, os: versionText(message) };
      return sharesWallpaper ? details : { ...details, wallpapers: {} };
    }
    case "wallpaper":
      if (message.format !== WALLPAPER_JPEG) return null;
      if (message.data.length > LARGEST_WALLPAPER_BYTES) return null;
      return { wallpapers: withWallpaper(host, message) };
    default:
      return null;
  }
}

/** Changes `host` at once and stores the change; then fills in what only the stored record knew. */
export function remember(host, fields) {
  Object.assign(host, fields);
  return upsertHost(host.key, fields)
    .then((record) => Object.assign(host, { ...record, ...host }))
    .catch(storageFailed);
}
