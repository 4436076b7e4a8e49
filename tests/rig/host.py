"""dorvik-host, and what its user does at its window."""

import json
import signal
from contextlib import suppress

from .accessibility import Vanished
from .program import Program


def skip_first_run(desktop):
    """Makes the desktop's host start on its main page, with no invite open."""
    desktop.data_dir.mkdir(parents=True)
    (desktop.data_dir / "onboarding.json").write_text('{"first_run_done":true}')


class Host(Program):
    """Returns once the host has started. For a start that ends by itself, use `Program`."""

    def __init__(self, desktop, *arguments, executable="dorvik-host", env=None):
        env = {"G_DEBUG": "fatal-criticals", **(env or {})}
        super().__init__(desktop, executable, *arguments, env=env)
        # Listening for Ctrl+C is the last step of its start-up.
        self.wait_until(lambda: self.catches(signal.SIGINT), "that it has started")

    @property
    def node_id(self):
        return self.log.field(": listening ", "node")

    @property
    def ticket(self):
        return self.log.field(": listening ", "ticket")

    def stop(self):
        """In good order, so that every test also runs the shutdown and the leak check."""
        status = self.interrupt()
        assert status == 0, f"{self.name} ended with status {status}:\n{self.log.tail()}"

    def invite_link(self):
        """Scans the QR code, after opening one if the window shows none."""
        self.wait_until(self.labels, "its window")
        if not self.find("Copy link") and self.find("Pair a device…"):
            self.press("Pair a device…")
        return self.wait_until(self.desktop.scan_qr_code, "a QR code")

    def prompt_code(self):
        """The six digits of the prompt for a device that asks by code."""
        return "".join(self.read(r"Code (\d{3}) (\d{3})").groups())

    def allow(self):
        """Presses Allow until it takes, which it does not in the prompt's first second."""
        button = self.see("Allow", role="push button")
        log = self.log.from_now()

        def answered():
            if "pairing answered" in log:
                return True
            assert "pairing window expired" not in log, "the prompt expired"
            with suppress(Vanished):
                button.press()
            return False

        self.wait_until(answered, "that Allow was taken")

    def deny(self):
        self.press("Deny")

    def forget_all(self):
        log = self.log.from_now()
        self.press("Forget all paired devices")
        self.press("Yes")
        log.wait_for("forgot every device")

    def approved_devices(self):
        """The records of approved-devices.json."""
        path = self.desktop.data_dir / "approved-devices.json"
        return json.loads(path.read_text()) if path.exists() else []
