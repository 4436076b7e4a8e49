"""The main road: dorvik-app on one computer sees and controls dorvik-host on another."""

import json
import re
import time
from urllib.parse import quote

import pytest

from rig import App, Card, Host, LineViewer, Program, wait_until


def resize_window(app, width, height):
    app.desktop.xdotool("windowsize", app.window(), width, height, "windowmove", app.window(), 0, 0)
    app.wait_until(lambda: app.box()[2:] == (width, height), "its new size")


def hold_things_down(app, card):
    app.desktop.move_pointer(*app.aim(card, 900, 200))
    app.desktop.xdotool("keydown", "shift", "keydown", "x", "mousedown", 1)
    card.input_until("press 1")
    assert card.is_anything_down()


def let_go(desktop):
    desktop.xdotool("mouseup", 1, "keyup", "x", "keyup", "shift")


@pytest.mark.main_road
def test_the_picture_follows_the_window_and_the_hosts_screen(app, card, office, sofa):
    card.show(card.colours[::-1])
    app.see_picture(card)
    for size in ((600, 640), (1200, 400)):
        resize_window(app, *size)
        app.see_picture(card)
    sofa.save_screenshot("letterboxed")

    sofa.key("F11")
    app.wait_until(lambda: app.box() == (0, 0, 1280, 720), "full screen")
    app.see_picture(card)
    for pixel in ((0, 0), (333, 77), (1000, 601), (1279, 719)):
        sofa.click(*pixel)
        assert card.expect("press 1", "release 1") == [pixel, pixel]
    app.use_strip("PC Actions")
    app.press("Exit Full Screen")
    app.wait_until(lambda: app.box()[2:] == (1200, 400), "its window again")

    office.resize(800, 600)
    card.show()
    app.see_picture(card)
    sofa.click(*app.aim(card, 750, 550))
    assert card.expect("press 1", "release 1")[0] == pytest.approx((750, 550), abs=2)


@pytest.mark.main_road
def test_keys_clicks_drags_and_the_wheel_arrive(app, card, sofa):
    resize_window(app, 900, 660)
    app.see_picture(card)
    in_the_bar = app.box().x + 450, app.box().y + 20
    sofa.click(*in_the_bar)
    for button in (1, 2, 3, 4, 5, 6, 7):
        sofa.click(*app.aim(card, 700, 300), button)
        at = card.expect(f"press {button}", f"release {button}")[0]
        assert at == pytest.approx((700, 300), abs=2)

    sofa.move_pointer(*app.aim(card, 400, 200))
    sofa.xdotool("mousedown", 1, "mousemove", 1270, 710, "mouseup", 1)
    start, end = card.expect("press 1", "release 1")
    assert start == pytest.approx((400, 200), abs=2) and end == (1279, 719)

    for key in ("a", "Tab", "Escape", "F5", "F10", "BackSpace", "Left", "space", "Return"):
        sofa.key(key)
        card.expect(f"down {key}", f"up {key}")
    for modifier, key in (("Control_L", "r"), ("Shift_L", "1"), ("Alt_L", "b"), ("Super_L", "x")):
        sofa.xdotool("keydown", modifier, "key", key, "keyup", modifier)
        card.expect(f"down {modifier}", f"down {key}", f"up {key}", f"up {modifier}")

    app.use_strip("PC Actions")
    app.see("Search")
    sofa.save_screenshot("menu")
    app.press("Search")
    card.expect("down Super_L", "down s", "up s", "up Super_L")
    app.see_picture(card)
    sofa.key("z")
    card.expect("down z", "up z")


def test_nothing_stays_down_when_the_window_loses_focus_closes_or_is_killed(app, card, sofa):
    def minimise():
        sofa.xdotool("windowminimize", app.window())

    def close():
        assert app.quit() == 0
        assert "session ended" in app.log

    for leave in (minimise, close, lambda: app.kill()):
        hold_things_down(app, card)
        leave()
        wait_until(lambda: not card.is_anything_down(), "every key and button to be released")
        let_go(sofa)
        if app.running:
            assert Program(sofa, "dorvik-app").wait() == 0
        else:
            app = App(sofa)
            app.connect()
        app.see_picture(card)


@pytest.mark.main_road
def test_connecting_again_after_leaving_and_after_both_restart(app, host, card, office, sofa):
    app.disconnect()
    host.log.wait_for("disconnected")
    app.press("More")
    app.press("Rename…")
    app.fill("Rename", "Study <b>")
    sofa.key("Return")
    app.see("Study <b>")
    app.connect()
    app.see_picture(card)

    assert app.quit() == 0
    host.stop()
    app = App(sofa)
    app.see("Study <b>, offline", whole=False)
    # It listens on another port now, which only the local network can tell the app.
    host = Host(office)
    card.show()
    app.see("Study <b>, local", whole=False)
    sofa.save_screenshot("list")
    app.connect()
    app.see_picture(card)
    assert "asking to allow" not in host.log

    app.disconnect()
    app.press("More")
    app.press("Unpair…")
    app.press("Unpair")
    app.see("Your other computer, from this one")
    wait_until(lambda: (app.data_dir / "paired-hosts.json").read_text() == "[]", "an empty file")


def test_a_connection_made_while_minimised_goes_live(app, card, sofa):
    app.disconnect()
    connect = app.see("Connect")
    sofa.xdotool("windowminimize", "--sync", app.window())
    log = app.log.from_now()
    connect.press()
    log.wait_for("picture 1280x720")
    # The page would give up five seconds into its last step.
    time.sleep(6)
    assert "page: close" not in log and not app.windows()

    assert Program(sofa, "dorvik-app").wait() == 0
    app.wait_until_live()
    app.see_picture(card)


@pytest.mark.main_road
def test_pairing_by_code_is_denied_and_then_allowed(host, office, sofa):
    def compare_codes():
        shown = "".join(app.read(r"Code (\d{3}) ?(\d{3})").groups())
        assert shown == host.prompt_code()

    # With another computer paired, the page is the list and not the first run's.
    paired_hosts = sofa.data_dir / "dorvik-viewer/paired-hosts.json"
    paired_hosts.parent.mkdir(parents=True)
    paired_hosts.write_text(json.dumps([{"name": "Attic", "nodeID": "a" * 64, "ticket": ""}]))
    app = App(sofa)
    app.see("On This Network")
    app.press(re.compile("Pair .+"))
    compare_codes()
    sofa.save_screenshot("code")
    host.deny()
    app.see("didn’t allow this computer", whole=False)
    assert host.node_id not in paired_hosts.read_text()

    app.press("Try Again")
    compare_codes()
    host.allow()
    host.log.wait_for("sending displays")
    assert "paired with" not in app.log, "the app went on before its user had compared the codes"
    app.press("It Matches")
    app.wait_until_live()
    app.see_picture(Card(office))
    assert [entry["nodeID"] for entry in json.loads(paired_hosts.read_text())] == [
        host.node_id, "a" * 64]


def test_a_link_is_handed_to_the_running_app_and_must_be_confirmed(host, sofa):
    link = host.invite_link()
    app = App(sofa, "tessary://pair?damaged")
    app.see("This link isn’t from Tessary", whole=False)
    app.press("Cancel")

    name = "\"'><img src=x onerror=ipc.postMessage(1)>&amp;"
    link = re.sub("name=[^&]*", f"name={quote(name)}", link)
    second = Program(sofa, "dorvik-app", link.replace("dorvik:", "tessary:"))
    assert second.wait() == 0 and "handed over to the running app" in second.log
    app.see(f"Pair with “{name}”?", role="heading")
    sofa.save_screenshot("fingerprint")
    assert "dialing" not in app.log
    app.accept_link(host)
    host.deny()
    app.see("The link isn’t valid or has expired", whole=False)
    app.see(f"Couldn’t connect to “{name}”", role="heading")
    assert "unknown message from the page" not in app.log

    link = host.invite_link()
    app.press("Paste Another Link")
    app.fill("Pairing Link", link)
    sofa.key("Return")
    app.accept_link(host)
    host.allow()
    app.wait_until_live()
    assert link.rpartition("token=")[2] not in app.log


def test_being_replaced_forgotten_and_left_each_give_their_screen(app, host, card, office, sofa):
    card.hide()
    rival = LineViewer(office, "Tablet", "invite", host.invite_link())
    host.allow()
    app.see("Another device (Tablet) took control of this computer")
    app.wait_until(app.is_light, "the card in place of the picture")
    sofa.save_screenshot("replaced")
    card.show()
    app.press("Reconnect")
    app.see_picture(card)
    rival.log.wait_for("took over that computer")

    card.hide()
    host.forget_all()
    app.see("closed the connection", whole=False)
    app.press("Try Again")
    app.see("The computer refused the connection.")

    app.press("Back to Computers")
    app.pair_by_link(host, button="Add Computer")
    host.kill()
    app.see("The connection to the computer was lost.")
    app.press("Try Again")
    app.see("The computer isn’t responding on this network", whole=False)
    sofa.save_screenshot("unreachable")
