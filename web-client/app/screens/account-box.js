// The account section of Settings: signing in with an e-mailed code, signing out and deleting.

import { code, deleteError, isEmail, signInError, signedInAs } from "../account.js";
import { platform } from "../session.js";
import { t } from "../strings.js";
import { confirm, inform } from "../ui/dialogs.js";
import { buttonRow, errorRow, formSection, linkFieldToButton, valueRow } from "../ui/forms.js";
import { el, html, onActions } from "../ui/markup.js";

const CLOSED_FORM = Object.freeze({
  open: false, email: "", sent: false, error: null, busy: false,
});

/** As the program last reported it. */
let account = { enabled: false, email: null };
/** The sign-in form outlives the sheet, which the user may close while they wait for the e-mail. */
let form = { ...CLOSED_FORM };
let box = null;

export function watchAccount() {
  platform.onAccount(({ enabled, email }) => {
    account = { enabled, email };
    renderAccount();
  });
}

/** Draws the section into `element`, and keeps it up to date while that is on screen. */
export function mountAccount(element) {
  box = element;
  onActions(box, {
    openForm: () => changeForm({ open: true }),
    closeForm: () => changeForm(CLOSED_FORM),
    otherEmail: () => changeForm({ ...CLOSED_FORM, open: true, email: form.email }),
    submit,
    signOut() {
      form = { ...CLOSED_FORM };
      platform.signOut();
    },
    deleteAccount: confirmDeleteAccount,
  });
  renderAccount();
}

function changeForm(fields) {
  form = { ...form, ...fields };
  renderAccount(true);
}

function signedIn(name) {
  return {
    rows: [
      valueRow(t("Account"), name),
      buttonRow({ title: t("Sign Out"), action: "signOut" }),
      buttonRow({ title: t("Delete Account"), action: "deleteAccount", style: "destructive" }),
    ],
    note: t("On your local network, you can always connect, without an account."),
  };
}

function signedOut() {
  return {
    rows: buttonRow({ title: t("Sign In with Email"), action: "openForm" }),
    note: t("On your local network, you can always connect, without an account."),
  };
}

function formRows(field, submitTitle, wayBack) {
  return html`
    ${form.error && errorRow(form.error)}
    <div class="form-row">
      ${field}<button class="btn btn-tinted" data-action="submit">${submitTitle}</button>
    </div>
    ${buttonRow(wayBack)}`;
}

function emailStep() {
  const field = html`
    <input type="email" autocomplete="email" spellcheck="false" value="${form.email}"
        placeholder="${t("Email")}" aria-label="${t("Email")}">`;
  return {
    rows: formRows(field, t("Send Code"), { title: t("Cancel"), action: "closeForm" }),
    note: t("We’ll email you a 6-digit code. You don’t need a password."),
  };
}

function codeStep() {
  const field = html`
    <input class="code-input" type="text" inputmode="numeric" autocomplete="one-time-code"
        maxlength="7" placeholder="${t("Code")}" aria-label="${t("Code")}">`;
  return {
    rows: formRows(field, t("Sign In"), { title: t("Use Another Email"), action: "otherEmail" }),
    note: t("We sent a 6-digit code to {email}.", { email: form.email }),
  };
}

function currentSection() {
  const name = signedInAs(account.email);
  if (name !== null) return signedIn(name);
  if (!form.open) return signedOut();
  return form.sent ? codeStep() : emailStep();
}

function renderAccount(focus = box?.contains(document.activeElement)) {
  if (!box?.isConnected) return;
  box.hidden = !account.enabled;
  if (!account.enabled) {
    box.replaceChildren();
    return;
  }
  box.replaceChildren(el(formSection({ title: t("Account"), ...currentSection() })));

  const field = box.querySelector("input");
  if (field) {
    linkFieldToButton(field, box.querySelector("[data-action=submit]"), (text) =>
      !form.busy && (form.sent ? code(text) !== null : isEmail(text)));
  }
  if (focus) (field ?? box.querySelector("button")).focus();
}

async function submit(button) {
  const typed = box.querySelector("input").value;
  const asking = form;
  const step = form.sent ? "code" : "email";
  if (step === "email") form.email = typed.trim();
  form.busy = button.disabled = true;

  const { error } = await (step === "code"
    ? platform.verify(form.email, code(typed))
    : platform.signIn(form.email));
  // The user has cancelled or started again meanwhile.
  if (form !== asking) return;

  if (error != null) changeForm({ busy: false, error: signInError(error, step) });
  else if (step === "email") changeForm({ busy: false, error: null, sent: true });
  else changeForm(CLOSED_FORM);
}

async function confirmDeleteAccount() {
  const confirmed = await confirm({
    title: t("Delete your Tessary account?"),
    message: t("This can’t be undone. Your paired computers stay on this device."),
    action: t("Delete Account"),
  });
  if (!confirmed) return;
  const problem = deleteError((await platform.deleteAccount()).error);
  if (problem) inform(t("Couldn’t delete the account."), problem);
}
