"""The owner of one test's networks, desktops and programs."""

import itertools
import os
import re
from contextlib import ExitStack
from pathlib import Path

from .desktop import Desktop
from .network import Lan, Network

_SANITIZER_REPORT = re.compile(r"(ERROR|WARNING): \w+Sanitizer|: runtime error: ")
_HERE = Path(__file__).resolve().parent


class Rig:
    """A context manager. Inside it the calling thread is on `network`, the first computer of `lan`.

    Nothing there reaches another rig, so tests run side by side. A server that the test starts on
    loopback is reached by the programs of every desktop that has no network of its own.
    """

    def __init__(self, bin_dir, output):
        self.bin_dir = bin_dir.resolve()
        self.output = output.resolve()
        self.desktops = []
        self.programs = []
        # Reports go to files, so that those of a program started by another are found too.
        reports = f"log_path={self.output}/sanitizer.log"
        self.env = {
            "PATH": os.environ["PATH"],
            "LANG": "C.UTF-8",
            "ASAN_OPTIONS": reports,
            "LSAN_OPTIONS": f"suppressions={_HERE}/leaks.supp:print_suppressions=0",
            "TSAN_OPTIONS": f"{reports}:suppressions={_HERE}/races.supp",
            "UBSAN_OPTIONS": "print_stacktrace=1",
        }
        self._undo = ExitStack()

    def __enter__(self):
        self.output.mkdir(parents=True, exist_ok=True)
        self.lan = self.new_lan("192.168.7")
        self.network = self.lan.add_computer()
        self._undo.enter_context(self.network.entered())
        return self

    def __exit__(self, *exception):
        with self._undo:
            self._undo.callback(self._check_sanitizers)
            for program in self.programs:
                self._undo.callback(program.kill_group)
                self._undo.callback(self._stop, program)

    def _stop(self, program):
        if program.running:
            program.stop()
        assert not program.crashed, f"{program.name} crashed:\n{program.log.tail()}"

    def new_network(self):
        """A computer that no LAN has attached yet."""
        network = Network()
        self._undo.callback(network.close)
        return network

    def new_lan(self, prefix):
        return Lan(prefix, self.new_network)

    def desktop(self, name="desktop", network=None, size=(1280, 900), window_manager=False):
        desktop = Desktop(self, name, network or self.network, size)
        self._undo.callback(desktop.close)
        desktop.open()
        self.desktops.append(desktop)
        if window_manager:
            desktop.start_window_manager()
        return desktop

    def new_log_path(self, desktop_name, executable):
        stem = f"{desktop_name}-{Path(executable).name}"
        paths = (self.output / f"{stem}-{number}.log" for number in itertools.count(1))
        return next(path for path in paths if not path.exists())

    def _check_sanitizers(self):
        for path in sorted(self.output.glob("*.log*")):
            text = path.read_text(errors="replace")
            if report := _SANITIZER_REPORT.search(text):
                raise AssertionError(f"sanitizer report in {path}:\n{text[report.start():][:8000]}")
