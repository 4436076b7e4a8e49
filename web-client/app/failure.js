// Puts a connection's progress and its failure into words.

import { hostTitle } from "./hosts.js";
import { namesMac, wordsFor } from "./platform-name.js";
import { t } from "./strings.js";

const TIP_ICONS = {
  moon: "moon", menubar: "app-window", wifi: "wifi", update: "rotate-cw", repair: "rotate-cw",
  code: "clipboard-paste", screen: "monitor", other: "monitor-smartphone", bycode: "app-window",
  takeover: "monitor-smartphone",
};
const NOT_ANSWERING = ["moon", "menubar", "wifi"];

const RETRY = { id: "retry", title: t("Try Again"), icon: "rotate-cw" };
const RECONNECT = { ...RETRY, title: t("Reconnect") };
const ANOTHER_LINK = { id: "code", title: t("Paste Another Link"), icon: "clipboard-paste" };

/** {cause, tips, actions}. `notice` is the host's last one; `byCode` marks a pairing by code. */
export function explain({ kind, step, message }, host, notice, byCode) {
  const { causes, tips } = wordsFor(host);
  const name = hostTitle(host);
  const advise = (cause, tipIDs, ...actions) => ({
    cause,
    tips: tipIDs.map((id) => ({ id, icon: TIP_ICONS[id], text: tips[id] })),
    actions,
  });

  if (byCode && (kind === "badCode" || (kind === "timeout" && step === "approve"))) {
    return advise(
      t("“{name}” didn’t allow this computer, or the time to allow it ran out.", { name }),
      ["bycode"], RETRY);
  }
  switch (kind) {
    case "refused": return advise(causes.refused, ["repair"]);
    case "badCode": return advise(causes.badCode, ["code"], ANOTHER_LINK);
    case "untrusted": return advise(causes.untrusted, ["repair"]);
    case "version":
      return advise(
        t("This computer and “{name}” have versions of Tessary that don’t work together.", { name }),
        ["update"], RETRY);
    case "replaced": return advise(message, ["takeover"], RECONNECT);
    case "disconnected": return advise(message, [], RECONNECT);
    case "closed": return advise(t("“{name}” closed the connection.", { name }), ["other"], RETRY);
    case "lost": return advise(causes.lost, NOT_ANSWERING, RETRY);
  }
  switch (step) {
    case "secure": return advise(causes.secure, ["update"], RETRY);
    case "approve": return advise(causes.approve, ["code"], ANOTHER_LINK);
    case "video": return advise(notice || causes.video, namesMac(host) ? ["screen"] : [], RETRY);
    default: return advise(causes.unreachable, NOT_ANSWERING, RETRY);
  }
}

export function failureTitle({ kind }, host) {
  const name = hostTitle(host);
  return kind === "replaced" || kind === "disconnected"
    ? t("Disconnected from “{name}”", { name })
    : t("Couldn’t connect to “{name}”", { name });
}

/** Each of the session's steps as {title, state}: "done", "active", "failed" or "pending". */
export function stepStates(session, failure, host) {
  const words = wordsFor(host);
  const at = session.steps.indexOf(failure ? failure.step : session.current);
  const way = session.relayOnly ? t("over the internet") : t("local network");

  return session.steps.map((step, index) => {
    let state = index < at ? "done" : "pending";
    if (index === at) state = failure ? "failed" : "active";
    if (step !== "reach") return { title: words.steps[step], state };
    return { title: `${state === "done" ? words.found : words.steps.reach} (${way})`, state };
  });
}

/** Four lines to paste into a report, with whatever looks like a key or a token left out. */
export function diagnostics(session, failure, host, now = new Date()) {
  const message = failure.message.replace(/[A-Za-z0-9+/=_-]{24,}/g, "[…]");
  return [
    t("Route: {route}", { route: session.relayOnly ? "TURN (TCP/TLS)" : t("Local network") }),
    t("Step: {step}", { step: wordsFor(host).steps[failure.step] ?? "—" }),
    t("Error: {error}", { error: `${failure.kind}: ${message}` }),
    t("Time: {time}", { time: now.toISOString() }),
  ].join("\n");
}
