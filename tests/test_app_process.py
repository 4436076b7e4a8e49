"""dorvik-app by itself: its command line, what it starts, and its development runs."""

import os
import re
import signal
import socket
import subprocess
from pathlib import Path

import pytest

from rig import App, Card, Host, LineViewer, Program, wait_until

# Runs a command where the machine seems to have a GPU, in a mount namespace of its own.
WITH_A_GPU = """
devices=$(mktemp -d) && mkdir $devices/dri $devices/shm && touch $devices/dri/renderD128 &&
for name in null zero random urandom; do
  touch $devices/$name && mount --bind /dev/$name $devices/$name || exit
done && mount --rbind $devices /dev && exec "$@"
"""


def run(desktop, *arguments, env=None):
    """For a start that ends by itself. Returns its status, standard output and standard error."""
    app = Program(desktop, "dorvik-app", *arguments, stdout=subprocess.PIPE, text=True,
                  env={"DORVIK_NO_HOST": "1", "DORVIK_UPDATE_URL": "", **(env or {})})
    with app.popen.stdout as output:
        printed = output.read()
    return app.wait(), printed, app.log.text


@pytest.fixture
def recording(rig):
    """An H.264 file of a `Card`, as a host has encoded it, and that card."""
    studio = rig.desktop("studio", size=(1280, 720))
    path = studio.home / "card.h264"
    host = Host(studio, "--dump-h264", path)
    LineViewer(studio, "Recorder", "invite", host.invite_link())
    host.allow()
    # The host writes only to a file that exists, so the pairing is not recorded.
    host.log.wait_for("--dump-h264")
    card = Card(studio)
    path.touch()
    viewer = LineViewer(studio, "Recorder", "plain", host.ticket)
    viewer.wait_for_picture()
    viewer.leave()
    host.stop()
    return path, card


def test_starts_that_end_before_there_is_a_window(desktop):
    for option in ("-V", "--version"):
        assert run(desktop, option) == (0, "dorvik-app 0.1.4\n", "")
    status, printed, usage = run(desktop, "--version", "--verbose")
    assert (status, printed, usage.count("\n")) == (1, "", 26)
    assert usage.startswith("usage: dorvik-app ") and "/desktop/latest.json; empty" in usage

    for arguments, env, complaint in (
        (["--fixture", "hosts", "--play", "missing"], {}, "No such file"),
        (["--bench-decoders", "missing"], {}, "No such file"),
        ([], {"DISPLAY": None}, "no display"),
        ([], {"DISPLAY": ":9"}, "no display"),
        ([], {"HOME": None}, "HOME is not set"),
    ):
        status, _, log = run(desktop, *arguments, env=env)
        assert status == 1 and re.fullmatch(f".* ERROR .*{complaint}.*\n", log), log


def _the_host(desktop):
    """The process of the dorvik-host that runs in this desktop's home, and its environment."""
    for process in Path("/proc").glob("[0-9]*"):
        try:
            if (process / "comm").read_text().strip() != "dorvik-host":
                continue
            environment = (process / "environ").read_bytes().decode().split("\0")
        except OSError:  # It ended meanwhile.
            continue
        if f"HOME={desktop.home}" in environment:
            return process, environment
    return None


def test_the_host_and_the_browser_are_started_without_our_rendering_settings(desktop):
    opened = desktop.home / "opened"
    opener = desktop.home / "xdg-open"
    opener.write_text(f'#!/bin/sh\n(echo "$@"; env) > {opened}.tmp && mv {opened}.tmp {opened}\n')
    opener.chmod(0o755)
    app = App(desktop, env={"DORVIK_NO_HOST": "0", "PATH": f"{desktop.home}:{desktop.env['PATH']}"})
    app.log.wait_for("started dorvik-host")
    wait_until((desktop.runtime_dir / "dorvik-host.sock").exists, "the host")
    ours = ("GDK_", "WEBKIT_")
    host, host_environment = wait_until(lambda: _the_host(desktop), "the host's process")
    assert not [setting for setting in host_environment if setting.startswith(ours)]

    app.press("Settings")
    app.press("Privacy Policy")
    wait_until(opened.exists, "the browser")
    address, *environment = opened.read_text().splitlines()
    assert address == "https://tessary.example/privacy/"
    assert not [setting for setting in environment if setting.startswith(ours)]

    app.press("Pair a Device…")
    assert wait_until(desktop.scan_qr_code, "the host's QR code").startswith("dorvik://pair?")

    # Ctrl+C in the app's terminal reaches the app's process group, which the host is not in.
    app.expect_signal(signal.SIGINT)
    os.killpg(app.pid, signal.SIGINT)
    assert app.wait() == -signal.SIGINT
    host_log = (desktop.home / ".local/state/dorvik/host.log").read_text()
    assert host.exists() and "stopping" not in host_log


def test_a_later_start_raises_the_window_whatever_was_sent_before(rig):
    desktop = rig.desktop(window_manager=True)
    app = App(desktop, "--lang", "es")
    app.see("Pegar enlace")
    desktop.xdotool("windowminimize", "--sync", app.window())
    for junk in (b"no line feed", b"\xff\n", b"x" * 5000):
        with socket.socket(socket.AF_UNIX) as connection:
            connection.connect(str(desktop.runtime_dir / "dorvik-app.sock"))
            connection.sendall(junk)

    assert run(desktop, "dorvik://open")[0] == 0
    window = app.window()
    wait_until(lambda: desktop.xdotool("getactivewindow") == str(window), "the focus")
    assert [line.partition("app: ")[2] for line in app.log.lines("started again")] == [
        "started again link=false"]


def test_fixtures_run_side_by_side_and_touch_nothing_real(desktop):
    first = App(desktop, "--fixture", "first", env={"DORVIK_NO_HOST": None})
    first.see("Pair Office iMac")
    hosts = App(desktop, "--fixture", "hosts")
    hosts.see("MacBook Pro 14″ · macOS 26.1")
    hosts.press("Connect")
    hosts.press("Show Diagnostics")
    hosts.see("--fixture without --play has no picture.", whole=False)
    assert "dorvik-host" not in first.log
    assert [path.name for path in hosts.data_dir.iterdir()] == ["webkit-fixture"]

    status, _, log = run(desktop, "--fixture", "hosts", "--seconds", "1")
    assert status == 0 and "--seconds: quitting" in log


def test_timed_playback_and_the_decoder_benchmark(desktop, recording):
    path, _ = recording
    status, table, _ = run(desktop, "--bench-decoders", path)
    assert status == 0 and re.search(r"^h264 +1280x720 .* 600$", table, re.MULTILINE)

    # The stream's own pictures follow the damage.
    path.write_bytes(b"\0\0\0\1\x67damaged\0\0\0\1\x68junk\0\0\0\1\x65\x88junk" + path.read_bytes())
    status, _, log = run(desktop, "--fixture", "session", "--play", path, "--seconds", "2")
    assert status == 0 and "picture 1280x720" in log and "whole run: hand-over to present" in log


def test_a_reload_or_a_dead_page_ends_the_session(desktop, recording):
    path, card = recording
    app = App(desktop, "--fixture", "session", "--play", path, "--navigate", "5")
    app.log.wait_for("the session ends")
    app.log.wait_for("page: connect to MacBook Pro", count=2)
    app.see_picture(card)

    children = Path(f"/proc/{app.pid}/task").glob("*/children")
    for pid in " ".join(path.read_text() for path in children).split():
        if Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProc"):
            desktop.run("kill", "-KILL", pid)
    app.log.wait_for("the session ends", count=2)
    app.log.wait_for("page: connect to MacBook Pro", count=3)
    app.see_picture(card)


@pytest.mark.parametrize("gpu, env", [
    pytest.param(False, {}, id="no GPU"),
    pytest.param(True, {}, id="GPU"),
    pytest.param(True, {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"}, id="no DMA-BUF"),
    pytest.param(True, {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}, id="no compositing"),
])
def test_the_page_comes_and_goes_over_the_picture(rig, desktop, recording, gpu, env):
    path, card = recording
    command = [rig.bin_dir / "dorvik-app", "--fixture", "hosts", "--play", path]
    if gpu:
        command = ["/usr/bin/unshare", "--mount", "sh", "-c", WITH_A_GPU, "sh", *command]
    app = App(desktop, *command[1:], executable=command[0], env=env)
    app.connect()
    app.see_picture(card)

    app.use_strip("Display 1 of 2")
    app.see("Choose Display")
    wait_until(lambda: not app.shows_picture(card), "the dialog over the picture")
    desktop.save_screenshot("dialog")
    # A cover hides the picture until the other display's first, which here has the same size.
    app.press("LG UltraFine", whole=False)
    app.log.wait_for("picture 1280x720", count=2)
    app.see_picture(card)

    desktop.click(*app.aim(card, 900, 200))
    desktop.key("p")
    assert app.log.wait_for("page: to the host Key").endswith("Key")
    app.disconnect()
    app.wait_until(app.is_light, "the list in place of the picture")
