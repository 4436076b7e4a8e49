// The place that the user starts from and comes back to: the host list, or the onboarding page
// while nothing is paired.

import { mergeHosts, storedHosts } from "../hosts.js";
import { platform } from "../session.js";
import { app, beginVisit, rememberFocus } from "../ui/screen.js";
import { showHosts } from "./host-list.js";
import { showOnboarding } from "./onboarding.js";

/** Computers come and go on the network at any time; the user must not lose their place to it. */
function keepingPlace(rebuild) {
  const restoreFocus = rememberFocus();
  const scrolled = app.querySelector(".screen")?.scrollTop ?? 0;
  rebuild();
  app.querySelector(".screen").scrollTop = scrolled;
  restoreFocus();
}

export async function showEquipos() {
  const visit = beginVisit();
  const stored = await storedHosts();
  if (visit.aborted) return;

  platform.watchHosts((answer) => {
    if (visit.aborted) return;
    const { hosts, status, unpaired } = mergeHosts(stored, answer);
    keepingPlace(() => {
      if (hosts.length > 0) showHosts(hosts, status, unpaired);
      else showOnboarding(unpaired);
    });
  });
}
