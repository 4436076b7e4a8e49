"""The window of dorvik-host: the first run, both ways to pair, and forgetting devices.

Each page and prompt leaves a screenshot in the test's output folder.
"""

import json
import re
import shutil

import pytest

from rig import Box, Host, LineViewer, wait_until
from rig.host import skip_first_run


def fingerprint(node_id):
    return "-".join(re.findall("....", node_id[:24].upper()))


def progress(desktop):
    return json.loads((desktop.data_dir / "onboarding.json").read_text())


def approved_names(host):
    return [device["name"] for device in host.approved_devices()]


def look_at(host, name):
    """Checks that the window is on the screen and all its widgets are inside it."""
    window = host.see("Tessary", role="frame")
    screen = Box(0, 0, *host.desktop.screenshot().size)

    def fits():
        widgets = [widget for widget in window.descendants() if widget.shown and widget.label]
        return screen.contains(window.box) and all(window.box.contains(w.box) for w in widgets)

    host.wait_until(fits, "a window that holds all its widgets")
    host.desktop.save_screenshot(name, window.box)
    return window.box


@pytest.fixture
def host(desktop):
    """On its main page, with the first run behind it."""
    skip_first_run(desktop)
    host = Host(desktop)
    host.see("Ready")
    return host


@pytest.fixture
def sofa(rig):
    """Another computer on the host's network."""
    return rig.desktop("sofa", network=rig.lan.add_computer(), size=(64, 64))


@pytest.mark.parametrize("locale, title, code, connected, get_started", [
    ("en_US.UTF-8", "Use this computer from your phone or tablet", "Code",
     "Pixel is connected", "Get started"),
    ("es_ES.UTF-8", "Usa este equipo desde tu móvil o tableta", "Código",
     "Pixel está conectado", "Empezar"),
], ids=["en", "es"])
def test_the_first_run_walks_through_pairing(desktop, sofa, locale, title, code, connected,
                                             get_started):
    host = Host(desktop, env={"LANG": locale})
    host.see(title)
    host.see(f"{code}:  {fingerprint(host.node_id)} ")
    link = host.invite_link()
    look_at(host, "welcome")

    viewer = LineViewer(sofa, "Pixel", "invite", link)
    host.allow()
    viewer.wait_for_picture()
    host.see(connected)
    look_at(host, "connected")
    assert progress(desktop) == {"first_run_done": True, "dismissed": False, "funnel": {"counts": {
        "onboarding_viewed": 2, "onboarding_viewed:connected": 1,
        "onboarding_viewed:welcome_pair": 1, "pairing_completed": 1, "pairing_started": 1}}}

    host.focus_window()
    host.see(get_started, state="focused")
    desktop.key("Return")
    host.see("Connected: Pixel")
    look_at(host, "main")

    host.stop()
    Host(desktop).see("Ready")


def test_a_skipped_first_run_comes_back_only_when_asked_for(desktop, sofa):
    host = Host(desktop)
    link = host.invite_link()
    host.focus_window()
    desktop.key("Escape")
    host.see("Ready")
    assert progress(desktop)["dismissed"]
    assert LineViewer(sofa, "Late", "invite", link).was_turned_away()
    assert "asking to allow" not in host.log

    host.stop()
    host = Host(desktop)
    host.see("Ready")
    host.stop()
    host = Host(desktop, "--open-pairing", env={"LANG": "es"})
    host.press("Cerrar")
    host.see("Ready")
    assert progress(desktop)["funnel"]["counts"]["onboarding_skipped"] == 2


def test_an_unanswered_prompt_denies_and_the_welcome_page_gets_a_new_code(desktop, sofa):
    host = Host(desktop)
    link = host.invite_link()
    viewer = LineViewer(sofa, "Pixel", "invite", link)
    host.see("Allow “Pixel” to control this computer?")
    host.see(f"Device {fingerprint(host.log.field(': connection ', 'node'))}")
    host.read(r"Denied in 0:0[1-8] without an answer")
    look_at(host, "prompt")
    assert viewer.was_turned_away()
    host.see("Waiting for a device…")
    assert host.invite_link() != link
    assert "pairing window expired" in host.log
    assert not approved_names(host) and not progress(desktop)["first_run_done"]


def test_the_qr_code_is_the_copied_link_until_it_is_cancelled(host, sofa):
    link = host.invite_link()
    host.see(f"Host {fingerprint(host.node_id)}")
    host.read(r"Expires in 2:\d\d")
    look_at(host, "pairing")
    host.press("Copy link")
    assert wait_until(host.desktop.clipboard, "the link") == link
    assert link.startswith(f"dorvik://pair?ticket={host.ticket}&")

    host.press("Cancel")
    host.see_no("Copy link")
    assert LineViewer(sofa, "Late", "invite", link).was_turned_away()
    assert "asking to allow" not in host.log


def test_pairing_by_code_shows_the_same_digits_and_then_the_status(host, sofa):
    viewer = LineViewer(sofa, "Kitchen tablet", "code", host.ticket)
    host.see("“Kitchen tablet” wants to connect to this computer")
    host.see("Allow only if the device you pressed Pair on shows the same code.", whole=False)
    assert host.prompt_code() == viewer.code()
    look_at(host, "prompt")
    host.press("Pair a device…")
    viewer.command("confirm")
    host.allow()
    viewer.wait_for_picture()
    assert approved_names(host) == ["Kitchen tablet"]
    assert "pairing window open" not in host.log, "a QR code pushed the prompt aside"

    host.see("Connected: Kitchen tablet")
    viewer.command("pause")
    host.see("Paused: Kitchen tablet")
    viewer.command("resume")
    host.see("Connected: Kitchen tablet")
    viewer.leave()
    host.see("Ready")


def test_allow_does_nothing_in_the_first_second(host, sofa):
    LineViewer(sofa, "Tablet", "code", host.ticket)
    host.allow()  # Presses again and again from the moment that the button is there.
    asked, answered = (host.log.time_of(text) for text in ("asking to allow", "pairing answered"))
    assert answered - asked >= 1


@pytest.mark.parametrize("how", ["Deny", "Enter", "the device leaves"])
def test_a_prompt_that_is_not_allowed_lets_nobody_in(host, sofa, how):
    viewer = LineViewer(sofa, "Stranger", "code", host.ticket)
    host.prompt_code()
    viewer.command("confirm")
    if how == "Deny":
        host.deny()
    elif how == "Enter":
        host.focus_window()
        host.desktop.key("Return")
    else:
        viewer.leave()
    host.see_no("Allow")
    if how != "the device leaves":
        assert viewer.was_turned_away()
        assert "pairing answered name=Stranger decision=Deny delivered=true" in host.log
    assert host.find("Ready") and not approved_names(host)


def test_a_prompt_whose_device_left_before_it_showed_goes_by_itself(host, sofa):
    # A device may ask and leave before the window reads its prompt; a held window makes it sure.
    with host.main_thread_stopped():
        viewer = LineViewer(sofa, "Stranger", "code", host.ticket)
        viewer.code()
        viewer.leave()
        host.log.wait_for("left during the pairing prompt")
    host.log.wait_for("pairing window expired")
    host.see_no("Allow")
    host.press("Pair a device…")
    host.press("Cancel")
    viewer = LineViewer(sofa, "Tablet", "code", host.ticket)
    assert host.prompt_code() == viewer.code()


@pytest.mark.parametrize("name", [
    "<b>Bank</b> &amp; _co {code} %s%n",
    "W" * 64,
    "\ufdfd" * 64,
    "a" + "\u0301\u0316" * 31,
], ids=["markup", "long", "wide", "stacked"])
def test_a_hostile_name_is_plain_text_and_moves_no_button_away(desktop, sofa, name):
    host = Host(desktop)
    link = host.invite_link()
    welcome = look_at(host, "welcome")

    LineViewer(sofa, name, "invite", link)
    host.allow()
    host.see(f"{name} is connected")
    boxes = [look_at(host, "connected")]
    host.press("Get started")
    host.see(f"Connected: {name}")
    LineViewer(sofa, name[:-1], "code", host.ticket)
    host.see(f"“{name[:-1]}” wants to connect to this computer")
    boxes.append(look_at(host, "prompt"))
    assert all(box.width <= welcome.width and box.height <= welcome.height for box in boxes)


def test_forgetting_all_asks_first_and_cuts_the_viewer_off(host, sofa):
    viewer = LineViewer(sofa, "Tablet", "invite", host.invite_link())
    host.allow()
    viewer.wait_for_picture()

    host.press("Forget all paired devices")
    host.see("Forget all paired devices? They will have to pair again to connect.")
    look_at(host, "question")
    host.press("No")
    host.see_no("No")
    assert approved_names(host) == ["Tablet"] and viewer.running

    host.forget_all()
    assert viewer.wait() == 1
    host.see("Ready")
    host.stop()
    host = Host(host.desktop)
    LineViewer(sofa, "Tablet", "plain", host.ticket)
    host.log.wait_for("hello from an unpaired device")
    assert not approved_names(host)


def test_in_the_background_it_shows_for_a_prompt_and_closing_only_hides(desktop, sofa):
    host = Host(desktop, "--background")
    assert not host.windows()

    viewer = LineViewer(sofa, "Stranger", "code", host.ticket)
    host.prompt_code()
    host.close_window()
    assert viewer.was_turned_away()
    host.wait_until(lambda: not host.windows(), "no window")

    viewer = LineViewer(sofa, "Tablet", "code", host.ticket)
    host.allow()
    wait_until(lambda: approved_names(host) == ["Tablet"], "the pairing")
    host.see("Connected: Tablet")
    assert progress(desktop)["first_run_done"]


def test_hiding_the_window_withdraws_the_invite(desktop, sofa):
    host = Host(desktop, "--background", "--open-pairing")
    link = host.invite_link()
    host.close_window()
    host.wait_until(lambda: not host.windows(), "no window")
    assert progress(desktop)["dismissed"]
    assert LineViewer(sofa, "Late", "invite", link).was_turned_away()
    assert "asking to allow" not in host.log


def test_closing_the_window_ends_the_host_even_during_a_prompt(host, sofa):
    viewer = LineViewer(sofa, "Stranger", "code", host.ticket)
    host.prompt_code()
    host.close_window()
    assert host.wait() == 0
    assert "window closed" in host.log and "stopping" in host.log
    assert viewer.was_turned_away() and not approved_names(host)


def test_open_tessary_starts_the_program_beside_it(rig, desktop):
    skip_first_run(desktop)
    installed = shutil.copy(rig.bin_dir / "dorvik-host", desktop.home)
    host = Host(desktop, executable=installed, env={"PATH": "/nowhere"})
    host.press("Open Tessary")
    host.log.wait_for("open Tessary: No such file")

    app = desktop.home / "dorvik-app"
    app.write_text('#!/bin/sh\n: > "$HOME/started"\n')
    app.chmod(0o700)
    host.press("Open Tessary")
    wait_until((desktop.home / "started").exists, "the app")
