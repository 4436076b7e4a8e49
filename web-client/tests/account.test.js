import "./support/page.js";

import assert from "node:assert/strict";
import { test } from "node:test";

import { code, deleteError, isEmail, signInError, signedInAs } from "../app/account.js";

test("a code is six digits, however it is spaced", () => {
  assert.deepEqual([" 123 456 ", "12345", "1234567", "12345a"].map(code),
    ["123456", null, null, null]);
});

test("an address has one at sign with something on each side", () => {
  assert.deepEqual([" a@b ", "a@", "a @b", "a@b@c"].map(isEmail), [true, false, false, false]);
});

test("any e-mail the program reports is a signed-in account, even an empty one", () => {
  assert.deepEqual([null, undefined, "", "a@b"].map(signedInAs), [null, null, "Signed In", "a@b"]);
});

test("the service's reasons become sentences, and are never shown as they come", () => {
  for (const [sentence, expected] of [
    [signInError("network", "code"), /^Couldn’t reach/],
    [signInError("over_email_send_rate_limit", "email"), /^Too many attempts/],
    [signInError("otp_disabled", "email"), /no Tessary account/],
    [signInError("otp_expired", "code"), /^The code isn’t correct/],
    [signInError("", "email"), /^Couldn’t send the code/],
    [deleteError("network"), /^Couldn’t reach/],
    [deleteError("signedOut"), /^Sign in again/],
    [deleteError("http 500"), /Try again later\.$/],
  ]) {
    assert.match(sentence, expected);
  }
  assert.deepEqual([signInError(null, "code"), deleteError(null)], [null, null]);
});
