"""One user's desktop session: an X screen, a session bus and a home."""

import itertools
import shutil
import subprocess
import tempfile
from contextlib import ExitStack, suppress
from pathlib import Path

from PIL import ImageGrab

from .accessibility import AccessibilityBus
from .process import Process
from .waiting import PATIENCE, wait_until

_X_SOCKETS = Path("/tmp/.X11-unix")

# No service folders, so that nothing is started behind the test's back.
_BUS_CONFIG = """<busconfig>
  <type>session</type>
  <listen>{address}</listen>
  <policy context="default">
    <allow send_destination="*"/> <allow receive_sender="*"/> <allow own="*"/>
  </policy>
</busconfig>"""


class Desktop:
    """Made by `Rig.desktop`. `env` is what its programs start with."""

    def __init__(self, rig, name, network, size):
        self.rig = rig
        self.name = name
        self.network = network
        self._size = size
        self._undo = ExitStack()

    def open(self):
        # Not under the output folder: the path of a Unix socket must be short.
        self.home = Path(tempfile.mkdtemp(prefix="home-"))
        self._undo.callback(shutil.rmtree, self.home, ignore_errors=True)
        self.runtime_dir = self.home / "run"
        self.runtime_dir.mkdir(mode=0o700)
        self.data_dir = self.home / ".local/share/dorvik"
        self.env = {
            **self.rig.env,
            "HOME": str(self.home),
            "XDG_RUNTIME_DIR": str(self.runtime_dir),
            "GSETTINGS_BACKEND": "memory",
            "GIO_USE_VFS": "local",
        }
        self._start_x_server()
        self._start_buses()

    def close(self):
        self._undo.close()

    def start(self, *command, env=None, **popen_options):
        """Starts a tool that runs until the desktop closes. See `environment` for `env`."""
        process = Process(command, self.network, self.environment(env),
                          self.rig.new_log_path(self.name, command[0]), **popen_options)
        self._undo.callback(process.kill_group)
        return process

    def run(self, *command, check=True):
        """Runs a tool to its end and returns its output."""
        with self.network.entered():
            return subprocess.run([str(word) for word in command], env=self.env, check=check,
                                  capture_output=True, text=True, timeout=PATIENCE).stdout

    def environment(self, changes=None):
        """`env` with some changes, where None unsets a variable."""
        merged = {**self.env, **(changes or {})}
        return {name: str(value) for name, value in merged.items() if value is not None}

    def _claim_display(self):
        """X servers in different network namespaces cannot see each other's claims."""
        for number in itertools.count(100):
            with suppress(FileExistsError):
                (_X_SOCKETS / f"claim-{number}").touch(exist_ok=False)
                return f":{number}"

    def _start_x_server(self):
        self.display = self.env["DISPLAY"] = self._claim_display()
        self._start_and_await_line("Xvfb", self.display, "-displayfd", "1", "-noreset",
                                   "-nolisten", "tcp", "-screen", "0", "%dx%dx24" % self._size)

    def _start_buses(self):
        """One daemon serves as both the session bus and the accessibility bus."""
        address = f"unix:path={self.runtime_dir}/bus"
        config = self.runtime_dir / "bus.conf"
        config.write_text(_BUS_CONFIG.format(address=address))
        self._start_and_await_line("dbus-daemon", f"--config-file={config}", "--print-address")
        self.env.update(DBUS_SESSION_BUS_ADDRESS=address, AT_SPI_BUS_ADDRESS=address)
        self.bus = AccessibilityBus(address)
        self._undo.callback(self.bus.close)
        self.start("/usr/libexec/at-spi2-registryd")
        wait_until(lambda: self.bus.has_name("org.a11y.atspi.Registry"), "the AT-SPI registry")

    def _start_and_await_line(self, *command):
        server = self.start(*command, stdout=subprocess.PIPE)
        self._undo.enter_context(server.popen.stdout)
        assert server.popen.stdout.readline(), f"{command[0]} did not start: {server.log.text}"

    def start_window_manager(self):
        """Without one there is no full screen or minimising, and keys go where the pointer is."""
        ready = self.runtime_dir / "window-manager-ready"
        self.start("openbox", "--sm-disable", "--startup", f"touch {ready}")
        wait_until(ready.exists, "the window manager")

    def start_keyring(self):
        """An unlocked Secret Service. Without one, the programs keep their secrets in files."""
        keyring = self.start("gnome-keyring-daemon", "--foreground", "--unlock",
                             "--components=secrets", stdin=subprocess.PIPE)
        with keyring.popen.stdin as password:
            password.write(b"password")
        wait_until(lambda: self.bus.has_name("org.freedesktop.secrets"), "the keyring")
        return keyring

    def xdotool(self, *arguments):
        return self.run("xdotool", *arguments).strip()

    def key(self, *keys):
        """Presses and releases each of `keys`, such as "Escape" or "ctrl+c"."""
        self.xdotool("key", *keys)

    def type(self, text):
        self.xdotool("type", "--", text)

    def move_pointer(self, x, y):
        self.xdotool("mousemove", x, y)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def pointer(self):
        x, y = self.xdotool("getmouselocation").split()[:2]
        return int(x.removeprefix("x:")), int(y.removeprefix("y:"))

    def clipboard(self):
        return self.run("xclip", "-selection", "clipboard", "-out", check=False)

    def set_clipboard(self, text):
        owner = self.start("xclip", "-selection", "clipboard", "-quiet", stdin=subprocess.PIPE)
        with owner.popen.stdin as source:
            source.write(text.encode())
        wait_until(lambda: self.clipboard() == text, "the clipboard")

    def resize(self, width, height):
        """Changes the size of the screen, up to the size it started with."""
        mode = f"{width}x{height}"
        if mode not in self.run("xrandr").split():
            self.run("xrandr", "--newmode", mode, 0, width, 0, 0, 0, height, 0, 0, 0)
            self.run("xrandr", "--addmode", "screen", mode)
        self.run("xrandr", "--size", mode)

    def screenshot(self, box=None):
        """A PIL image of the screen, or of one box (x, y, width, height) of it."""
        screen = ImageGrab.grab(xdisplay=self.display)
        if box is None:
            return screen
        x, y, width, height = box
        return screen.crop((x, y, x + width, y + height))

    def save_screenshot(self, name, box=None):
        """Returns the path of the picture, in the rig's output folder."""
        path = self.rig.output / f"{self.name}-{name}.png"
        self.screenshot(box).save(path, compress_level=1)
        return path

    def scan_qr_code(self):
        """The text of the QR code on the screen, as a camera would read it; empty for none."""
        return self.run("zbarimg", "--quiet", "--raw", "--nodbus", "-Sdisable", "-Sqrcode.enable",
                        self.save_screenshot("scan"), check=False).strip()
