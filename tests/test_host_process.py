"""dorvik-host as a process: its command line, its log, later starts and its end."""

import base64
import re
import signal
import socket
import stat
import subprocess

import pytest
import Xlib.display
import Xlib.X

from rig import Host, LineViewer, Program, Tracer, wait_until
from rig.host import skip_first_run
from rig.tracer import Call

NO_DISPLAY = {"DISPLAY": None}


def run(desktop, *arguments, env=None):
    """For a start that ends by itself. Returns its status, standard output and standard error."""
    host = Program(desktop, "dorvik-host", *arguments, env=env, stdout=subprocess.PIPE, text=True)
    with host.popen.stdout as output:
        printed = output.read()
    return host.wait(), printed, host.log.text


def pair(host, name):
    viewer = LineViewer(host.desktop, name, "invite", host.invite_link())
    host.allow()
    viewer.wait_for_picture()
    return viewer


def test_version_and_usage_touch_no_file(desktop):
    for option in ("-V", "--version"):
        assert run(desktop, option) == (0, "dorvik-host 0.1.4\n", "")
    for arguments in (["--help"], ["--version", "--background"], ["--bind", "nowhere"]):
        status, printed, usage = run(desktop, *arguments)
        assert (status, printed, usage.count("\n")) == (1, "", 18)
        assert usage.startswith("usage: dorvik-host [--background]")
    assert not (desktop.home / ".local").exists()


def test_a_port_that_is_taken_fails_the_start(desktop):
    with socket.socket(type=socket.SOCK_DGRAM) as taken:
        taken.bind(("0.0.0.0", 4433))
        status, _, log = run(desktop, "--bind", "0.0.0.0:4433")
    assert status == 1
    assert re.search(r"ERROR dorvik_host::linux_main: .*in use.*\n\Z", log)


def test_the_options_reach_the_network_and_the_stream(desktop):
    dump = desktop.home / "stream.h264"
    dump.touch()
    host = Host(desktop, "--bind", "0.0.0.0:4433", "--advertise", "203.0.113.9:443",
                "--dump-h264", dump)
    assert host.log.field("advertising", "port") == "4433"
    digits = host.ticket.removeprefix("dv1").upper()
    assert socket.inet_aton("203.0.113.9") in base64.b32decode(digits + "=" * (-len(digits) % 8))
    pair(host, "Tablet")
    host.stop()
    assert dump.read_bytes().startswith(b"\0\0\0\1")


def test_with_a_keyring_the_identity_lasts_and_is_in_no_file(desktop):
    desktop.start_keyring()
    first = Host(desktop, "--background")
    first.stop()
    assert Host(desktop, "--background").node_id == first.node_id
    assert not (desktop.data_dir / "secret-key.bin").exists()


def test_the_benchmark_runs_beside_a_running_host(desktop):
    Host(desktop, "--background")
    status, table, _ = run(desktop, "--bench-encoders")
    header, *rows = table.splitlines()
    assert status == 0 and header.startswith("encoder     size")
    assert [row.split()[0] for row in rows] == ["h264_nvenc", "h264_vaapi", "libx264"] * 2
    assert re.fullmatch(r"libx264 +2560x1440( +[\d.]+){5} +120", rows[-1])


def test_the_log_file_is_appended_to_and_made_private(desktop):
    log_file = desktop.home / ".local/state/dorvik/host.log"
    log_file.parent.mkdir(parents=True)
    log_file.write_text("earlier\n")
    log_file.chmod(0o644)
    host = Host(desktop, env={**NO_DISPLAY, "XDG_STATE_HOME": "relative", "DORVIK_LOG": "a=b=c"})
    assert host.interrupt() == 0
    assert host.log.lines(" INFO ")
    assert log_file.read_text().splitlines() == ["earlier", *host.log.lines(" dorvik_")]
    assert stat.S_IMODE(log_file.stat().st_mode) == 0o600
    assert stat.S_IMODE(log_file.parent.stat().st_mode) == 0o700


def test_runs_without_a_state_directory_or_a_lock(desktop):
    host = Host(desktop, env={"HOME": None, "XDG_RUNTIME_DIR": None, "DORVIK_LOG": "warn",
                              "XDG_DATA_HOME": desktop.home})
    host.see("Waiting for a device…")
    assert "logging to a file failed: HOME is not set" in host.log
    assert "single-instance lock: HOME is not set" in host.log
    assert " INFO " not in host.log


@pytest.mark.parametrize("runtime_dir", ["absolute", "relative"])
def test_a_second_start_hands_over(desktop, runtime_dir):
    env = {"XDG_RUNTIME_DIR": "run"} if runtime_dir == "relative" else {}
    host = Host(desktop, "--background", env=env)

    status, _, log = run(desktop, env=env)
    assert status == 0 and "already running" in log
    assert not host.windows()

    status, _, log = run(desktop, "--open-pairing", env=env)
    assert status == 0 and "asked the running host to open pairing" in log
    host.see("Waiting for a device…")

    folder = desktop.home / ".local/state/dorvik" if env else desktop.runtime_dir
    (folder / "dorvik-host.sock").unlink()
    status, _, log = run(desktop, "--open-pairing", env=env)
    assert status == 1 and "asking the running host to open pairing: No such file" in log


@pytest.mark.parametrize("display, reason", [
    (None, "DISPLAY and WAYLAND_DISPLAY are not set"),
    (":9999", "Failed to initialize GTK"),
])
def test_headless_serves_known_devices_and_pairs_none(desktop, display, reason):
    host = Host(desktop)
    pair(host, "Tablet").leave()
    host.stop()

    host = Host(desktop, "--open-pairing", env={"DISPLAY": display})
    assert f"no window: {reason}; no device can pair" in host.log
    assert LineViewer(desktop, "Stranger", "code", host.ticket).was_turned_away()
    LineViewer(desktop, "Tablet", "plain", host.ticket)
    host.log.wait_for("status status=Connected: Tablet")

    for line in (b"OPEN-PAIRING\n", b"open-pairing now\n", b" open-pairing\r\n"):
        with socket.socket(socket.AF_UNIX) as later_start:
            later_start.connect(str(desktop.runtime_dir / "dorvik-host.sock"))
            later_start.sendall(line)
    host.log.wait_for("no window to show the pairing QR in")
    host.stop()
    assert len(host.log.lines("no window to show")) == 1


def test_ctrl_c_lets_go_of_input_and_tells_the_viewer(desktop):
    screen = Xlib.display.Display(desktop.display).screen()

    def button_is_down():
        return screen.root.query_pointer().mask & Xlib.X.Button1Mask

    host = Host(desktop)
    viewer = pair(host, "Tablet")
    desktop.move_pointer(1200, 800)
    viewer.command("hold")
    wait_until(button_is_down, "the button")

    end = host.log.from_now()
    assert host.interrupt() == 0
    assert re.search(r": Ctrl\+C\n.*: stopping\n", end.text, re.DOTALL)
    assert "timed out" not in end
    assert not button_is_down()
    assert viewer.wait() == 1


def test_sigterm_ends_the_host_as_ctrl_c_does_once_the_queued_save_is_written(desktop):
    host = Host(desktop)
    pair(host, "Tablet").leave()
    connected = host.approved_devices()[0]["lastConnected"]
    # The save of the next connection waits on the disk while the host is told to end.
    Tracer(host, desktop.data_dir / "approved-devices.json", hold_before=Call("openat", 1))
    viewer = LineViewer(desktop, "Tablet", "plain", host.ticket)
    viewer.wait_for_picture()

    end = host.log.from_now()
    host.send(signal.SIGTERM)
    assert host.wait() == 0
    assert re.search(r": SIGTERM\n.*: stopping\n", end.text, re.DOTALL)
    assert "timed out" not in end
    assert host.approved_devices()[0]["lastConnected"] > connected
    assert viewer.wait() == 1


class KeyWindow:
    """Covers the screen and holds the focus, and records the keys that come to it."""

    def __init__(self, desktop):
        self.display = Xlib.display.Display(desktop.display)
        screen = self.display.screen()
        self.window = screen.root.create_window(
            0, 0, screen.width_in_pixels, screen.height_in_pixels, 0, screen.root_depth,
            override_redirect=True, event_mask=Xlib.X.KeyPressMask | Xlib.X.KeyReleaseMask)
        self.window.map()
        self.window.set_input_focus(Xlib.X.RevertToParent, Xlib.X.CurrentTime)
        self.display.sync()
        self.events = []

    def take(self):
        """The keys so far, as "+36" and "-36"."""
        while self.display.pending_events():
            event = self.display.next_event()
            if event.type in (Xlib.X.KeyPress, Xlib.X.KeyRelease):
                self.events.append(f"{'+' if event.type == Xlib.X.KeyPress else '-'}{event.detail}")
        return self.events


def test_a_viewer_that_takes_over_does_not_wait_for_the_text_being_typed(desktop):
    enter = "+36"
    skip_first_run(desktop)
    host = Host(desktop)
    pair(host, "Phone").leave()
    tablet = pair(host, "Tablet")
    keys = KeyWindow(desktop)
    tablet.command("text")
    wait_until(lambda: len(keys.take()) > 100, "the text to be typed")

    phone = LineViewer(desktop, "Phone", "plain", host.ticket)
    phone.wait_for_picture()
    phone.command("enter")
    phone.command("enter")
    wait_until(lambda: keys.take()[-4:].count(enter) == 2, "the two Enters")
    first_enter = keys.events.index(enter)
    typed = sum(event.startswith("+") for event in keys.events[:first_enter])
    assert typed < 1500, "the rest of the line viewer's 1,500 characters is dropped"
    assert keys.events[first_enter:] == [enter, "-36", enter, "-36"]
    phone.leave()
    host.stop()


def test_no_secret_reaches_the_log(desktop):
    host = Host(desktop, env={"DORVIK_LOG": "trace"})
    token = host.invite_link().rpartition("token=")[2]
    pair(host, "Tablet")
    host.stop()
    assert len(token) >= 16 and token not in host.log
    assert (desktop.data_dir / "secret-key.bin").read_bytes().hex() not in host.log.text.lower()
