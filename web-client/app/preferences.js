// The input settings in force: loaded once, saved at every change.

import { DEFAULT_SETTINGS, saveSettings, settings } from "./store.js";

export let preferences = settings();

export function changePreferences(fields) {
  preferences = { ...preferences, ...fields };
  saveSettings(preferences);
}

export function resetPreferences() {
  preferences = structuredClone(DEFAULT_SETTINGS);
  saveSettings(preferences);
}
