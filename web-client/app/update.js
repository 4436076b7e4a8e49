// Decides whether a version that the program found is offered to the user.

import { SITE_HOST } from "./site.js";

function parseURL(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** {version, url} for a version not yet dismissed that downloads from the makers' site, or null. */
export function updateOffer(found, dismissed) {
  if (!found?.version || found.version === dismissed) return null;
  const url = parseURL(found.url);
  const trusted =
    url?.protocol === "https:" && url.host === SITE_HOST && !url.username && !url.password;
  return trusted ? { version: found.version, url: url.href } : null;
}
