// Checks what the user types into the sign-in form, and words the account and its refusals.

import { t } from "./strings.js";

const UNREACHABLE = t("Couldn’t reach Tessary. Check your internet connection.");

/** The six digits of a typed one-time code, or null when it is not one. */
export function code(text) {
  const digits = text.replace(/\s/g, "");
  return /^\d{6}$/.test(digits) ? digits : null;
}

/** What the account row shows for the e-mail that the program reports; null when signed out. */
export function signedInAs(email) {
  if (email == null) return null;
  // The service's answer may name no address, and the account is signed in all the same.
  return email === "" ? t("Signed In") : email;
}

export function isEmail(text) {
  return /^[^\s@]+@[^\s@]+$/.test(text.trim());
}

/** The sentence for the answer's error in the form's step ("email" or "code"); null for none. */
export function signInError(error, step) {
  if (error == null) return null;
  if (error === "network") return UNREACHABLE;
  if (error.includes("rate_limit")) {
    return t("Too many attempts. Wait a few minutes and try again.");
  }
  if (error === "otp_disabled") return t("There’s no Tessary account with this email.");
  return step === "code"
    ? t("The code isn’t correct or has expired.")
    : t("Couldn’t send the code. Check the email address.");
}

export function deleteError(error) {
  if (error == null) return null;
  if (error === "network") return UNREACHABLE;
  if (error === "signedOut") return t("Sign in again to delete your account.");
  return t("Couldn’t delete the account. Try again later.");
}
