// What the page calls the other computer. One that has said it is a Mac gets Mac sentences; any
// other, or one that has said nothing yet, is "the computer".

import { t } from "./strings.js";

/** "mac", "windows" or "linux"; null before the host has described itself. */
export function hostKind({ system, modelName }) {
  if (system === "macos") return "mac";
  if (system !== "windows") return null;
  // The wire knows two systems: a Linux host says "windows" and names itself in the model.
  return /^linux/i.test(modelName ?? "") ? "linux" : "windows";
}

export function namesMac(host) {
  return hostKind(host) === "mac";
}

export function systemName(host) {
  return { windows: "Windows", linux: "Linux" }[hostKind(host)] ?? "macOS";
}

const COMPUTER = {
  screen: t("Computer screen"),
  typeHere: t("Type on the computer"),
  chooseDisplay: t("Chooses which display to view"),
  found: t("Computer found"),
  steps: {
    reach: t("Finding the computer"),
    secure: t("Secure connection"),
    approve: t("Pairing with the computer"),
    video: t("Receiving video"),
  },
  help: {
    reach: t("Make sure the computer is on and Tessary is open on it."),
    secure: t("The computer answered and is checking the connection."),
    approve: t("Keep Tessary’s pairing window open on the other computer and allow this one there."),
    video: null,
  },
  causes: {
    refused: t("The computer refused the connection."),
    badCode: t("The link isn’t valid or has expired, or the computer declined it."),
    untrusted: t(
      "The computer’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again."),
    lost: t("The connection to the computer was lost."),
    secure: t("The computer answered but didn’t finish the secure connection."),
    approve: t("The computer didn’t finish pairing."),
    video: t("The computer isn’t sending video."),
    unreachable: t(
      "The computer isn’t responding on this network. It may be asleep, or Tessary may be closed on it."),
  },
  tips: {
    moon: t("Wake the computer."),
    menubar: t("Open Tessary on the computer."),
    wifi: t("Make sure both computers are on the same network."),
    update: t("Update Tessary on both computers."),
    repair: t("If the other computer forgot this one, pair it again."),
    code: t(
      "On the computer, open Tessary’s pairing window and click “Copy Link”. Check the fingerprint before pairing."),
    screen: t(
      "On the Mac, open System Settings > Privacy & Security > Screen Recording and turn on Tessary."),
    other: t("Another device may have connected to the computer."),
    bycode: t(
      "Open Tessary on the computer. Press It Matches here only if both show the same code, then Allow there."),
    takeover: t(
      "Only one device controls the computer at a time. Reconnecting from here disconnects the other one."),
  },
};

const MAC = {
  screen: t("Mac screen"),
  typeHere: t("Type on the Mac"),
  chooseDisplay: t("Chooses which Mac display to view"),
  found: t("Mac found"),
  steps: {
    ...COMPUTER.steps,
    reach: t("Finding the Mac"),
    approve: t("Pairing with the Mac"),
  },
  help: {
    ...COMPUTER.help,
    reach: t("Make sure the Mac is on and Tessary is open on it."),
    secure: t("The Mac answered and is checking the connection."),
    video: t("If no video arrives, check the Screen Recording permission on the Mac."),
  },
  causes: {
    ...COMPUTER.causes,
    refused: t("The Mac refused the connection."),
    untrusted: t(
      "The Mac’s key doesn’t match the one you paired. If you reinstalled it, forget it and pair it again."),
    lost: t("The connection to the Mac was lost."),
    secure: t(
      "The Mac answered but didn’t finish the secure connection. Update Tessary on both devices."),
    approve: t("The Mac didn’t finish pairing."),
    video: t("The Mac isn’t sending video. Check the Screen Recording permission on the Mac."),
    unreachable: t(
      "The Mac isn’t responding on this network. It may be asleep, or Tessary may be closed on it."),
  },
  tips: {
    ...COMPUTER.tips,
    moon: t("Wake the Mac."),
    menubar: t("Open Tessary on the Mac."),
    other: t("Another device may have connected to this Mac."),
    takeover: t(
      "Only one device controls the Mac at a time. Reconnecting from here disconnects the other one."),
  },
};

export function wordsFor(host) {
  return namesMac(host) ? MAC : COMPUTER;
}

const PC_ACTIONS = {
  title: t("PC Actions"),
  items: {
    missionControl: t("Task View"),
    showDesktop: t("Show Desktop"),
    spotlight: t("Search"),
    notificationCenter: t("Notification Center"),
    spaceLeft: t("Desktop to the Left"),
    spaceRight: t("Desktop to the Right"),
  },
};

const MAC_ACTIONS = {
  title: t("Mac Actions"),
  items: {
    missionControl: t("Mission Control"),
    appExpose: t("App Windows"),
    showDesktop: t("Show Desktop"),
    launchpad: t("Apps"),
    notificationCenter: t("Notification Center"),
    spaceLeft: t("Move Left a Space"),
    spaceRight: t("Move Right a Space"),
    spotlight: t("Spotlight"),
  },
};

/** The actions menu: its title, and its items' titles by wire action name. */
export function actionsFor(host) {
  return host.system === "windows" ? PC_ACTIONS : MAC_ACTIONS;
}
