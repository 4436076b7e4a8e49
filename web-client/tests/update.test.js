import assert from "node:assert/strict";
import { test } from "node:test";

import "./support/page.js";
import { SITE_HOST } from "../app/site.js";
import { updateOffer } from "../app/update.js";

test("a version is offered, with its link normalised, until it is dismissed", () => {
  const found = { version: "0.2.0", url: `https://${SITE_HOST.toUpperCase()}:443/get` };
  assert.deepEqual(updateOffer(found, "0.1.9"),
    { version: "0.2.0", url: `https://${SITE_HOST}/get` });
  assert.equal(updateOffer(found, "0.2.0"), null);
});

test("only a plain https link to the makers' site is offered", () => {
  for (const url of [
    `http://${SITE_HOST}/`, `https://${SITE_HOST}:8443/`, `https://${SITE_HOST}.evil.test/`,
    `https://user@${SITE_HOST}/`, `https://:secret@${SITE_HOST}/`, "javascript:alert(1)", "/get",
  ]) {
    assert.equal(updateOffer({ version: "0.2.0", url }, null), null, url);
  }
});
