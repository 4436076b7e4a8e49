// The client's own scripts as text, for the rules that hold across all of them.

import { readFileSync, readdirSync } from "node:fs";

const APP = new URL("../../app/", import.meta.url);

function scriptsUnder(folder) {
  return readdirSync(new URL(folder, APP), { withFileTypes: true }).flatMap((entry) => {
    const path = folder + entry.name;
    if (entry.isDirectory()) return scriptsUnder(`${path}/`);
    return path.endsWith(".js") ? [{ path, text: readFileSync(new URL(path, APP), "utf8") }] : [];
  });
}

export const sources = scriptsUnder("");
