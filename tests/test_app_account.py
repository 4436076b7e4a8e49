"""The account and the update banner in dorvik-app, against scripted hosted services."""

import re

import pytest

from rig import App, wait_until
from rig.web_service import WebService

EMAIL = "ana@example.org"


@pytest.fixture
def service(desktop):
    service = WebService(desktop.home)
    desktop.env.update(SSL_CERT_FILE=str(service.ca_file), SUPABASE_URL=service.url,
                       SUPABASE_ANON_KEY="publishable", TICKET_BACKEND_URL=service.url)
    yield service
    service.close()


def answer_with_tokens(service, number, email=EMAIL):
    service.answer(body={"access_token": f"access-{number}", "refresh_token": f"refresh-{number}",
                         "expires_in": 3600, "user": {"email": email}})


def open_settings(desktop):
    app = App(desktop, "--verbose")
    app.press("Settings")
    return app


def ask_for_code(app):
    app.press("Sign In with Email")
    app.fill("Email", EMAIL)
    app.press("Send Code")


def enter_code(app, code):
    app.fill("Code", code)
    app.press("Sign In")


def sign_in(app, service):
    service.answer()
    answer_with_tokens(service, 1)
    ask_for_code(app)
    enter_code(app, "424242")
    app.see("Sign Out")


def paths_requested(service, count):
    return [service.next_request()["path"] for _ in range(count)]


def test_signs_in_stays_signed_in_and_signs_out(desktop, service):
    desktop.start_keyring()
    app = open_settings(desktop)
    service.answer()
    ask_for_code(app)
    request = service.next_request()
    assert (request["path"], request["headers"]["apikey"]) == ("/auth/v1/otp", "publishable")

    service.answer(403, {"error_code": "otp_expired"})
    enter_code(app, "111111")
    app.see("The code isn’t correct or has expired.")
    answer_with_tokens(service, 1)
    enter_code(app, "424242")
    app.see("Sign Out")
    desktop.save_screenshot("signed-in")
    assert paths_requested(service, 2) == ["/auth/v1/verify"] * 2
    assert app.quit() == 0
    assert not re.search(r"(access|refresh)-\d|\b424242\b", app.log.text)
    assert [path.name for path in app.data_dir.glob("account.*")] == ["account.secret-service"]

    app = open_settings(desktop)
    app.see(EMAIL, whole=False)
    answer_with_tokens(service, 2)
    service.answer(204)
    app.press("Sign Out")
    app.see("Sign In with Email")
    assert service.next_request()["body"] == '{"refresh_token":"refresh-1"}'
    assert service.next_request()["headers"]["authorization"] == "Bearer access-2"
    assert not list(app.data_dir.glob("account.*"))


def test_an_account_without_an_address_stays_signed_in(desktop, service):
    app = open_settings(desktop)
    service.answer()
    answer_with_tokens(service, 1, email="")
    ask_for_code(app)
    enter_code(app, "424242")
    app.see("Signed In")
    assert app.quit() == 0

    app = open_settings(desktop)
    app.see("Signed In")
    app.see("Delete Account")


def test_deletes_the_account_after_one_refresh(desktop, service):
    app = open_settings(desktop)
    sign_in(app, service)
    assert (app.data_dir / "account.bin").stat().st_mode & 0o777 == 0o600

    service.answer(401, {"error": "unauthorized"})
    answer_with_tokens(service, 2)
    service.answer()
    app.press("Delete Account")
    app.see("Delete your Tessary account?")
    app.press("Delete Account")
    app.see("Sign In with Email")
    assert paths_requested(service, 5)[2:] == [
        "/v1/account/delete", "/auth/v1/token?grant_type=refresh_token", "/v1/account/delete"]
    assert not (app.data_dir / "account.bin").exists()


def test_the_window_works_while_the_service_is_silent_and_says_when_it_is_gone(desktop, service):
    app = open_settings(desktop)
    ask_for_code(app)
    service.next_request()
    app.press("Cancel")
    app.see("Sign In with Email")

    service.close()
    ask_for_code(app)
    app.see("Couldn’t reach Tessary. Check your internet connection.")
    assert "Tessary account: the service didn't answer" in app.log


def test_offers_a_newer_version_until_it_is_dismissed(desktop, service, build_dir):
    site = re.search(r"DORVIK_SITE_HOST:STRING=(.*)", (build_dir / "CMakeCache.txt").read_text())[1]
    banner = "A new version of Tessary is available"

    def start_with_offer():
        service.answer(body={"version": "9.0.0", "url": f"https://{site}/download"})
        app = App(desktop, env={"DORVIK_UPDATE_URL": f"{service.url}/latest.json"})
        app.log.wait_for("Tessary 9.0.0 is available")
        return app

    app = start_with_offer()
    app.see(banner, whole=False)
    desktop.save_screenshot("banner")
    app.press("Dismiss")
    app.see_no(banner, whole=False)
    wait_until(lambda: any(b"dismissedUpdate" in path.read_bytes().replace(b"\0", b"")
                           for path in app.data_dir.rglob("IndexedDB.sqlite3*")), "the save")
    assert app.quit() == 0

    app = start_with_offer()
    # By the end of this the page has long had the offer.
    app.press("Settings")
    app.press("OK")
    app.see("Settings", role="push button")
    assert not app.find(banner, whole=False)
