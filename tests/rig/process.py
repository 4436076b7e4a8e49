"""A started process and what it writes."""

import ctypes
import os
import re
import signal
import subprocess
from contextlib import contextmanager, suppress
from datetime import datetime
from pathlib import Path

from .waiting import PATIENCE, wait_until

_PTRACE_DETACH = 17
_PTRACE_SEIZE = 0x4206
_PTRACE_INTERRUPT = 0x4207
_WALL = 0x40000000
_PTRACE_EVENT_STOP = 128
_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.argtypes = (ctypes.c_long, ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_libc.ptrace.restype = ctypes.c_long


def _ptrace(request, tid, data=0):
    if _libc.ptrace(request, tid, None, data) == -1:
        number = ctypes.get_errno()
        raise OSError(number, f"ptrace {request:#x} of {tid}: {os.strerror(number)}")


class Log:
    """A growing text file, from some point on. `"text" in log` looks at it as it is now."""

    def __init__(self, path, start=0):
        self.path = path
        self._start = start

    @property
    def text(self):
        return self.path.read_bytes()[self._start:].decode(errors="replace")

    def __contains__(self, text):
        return text in self.text

    def __repr__(self):
        return f"<{self.path}>"

    def from_now(self):
        """The log of what is written after this call."""
        return Log(self.path, self.path.stat().st_size)

    def lines(self, text=""):
        """The finished lines that contain `text`."""
        return [line for line in self.text.split("\n")[:-1] if text in line]

    def wait_for(self, text, count=1):
        """Returns the line that is number `count` to contain `text`."""
        return wait_until(lambda: self.lines(text)[count - 1:],
                          f"{text!r} (number {count}) in {self.path}")[0]

    def field(self, text, name):
        """The one-word value of name=value in the first line that contains `text`."""
        return re.search(rf" {name}=(\S*)", self.wait_for(text))[1]

    def time_of(self, text):
        """When the program wrote the first line that contains `text`, in Unix seconds."""
        return datetime.fromisoformat(self.wait_for(text).split()[0]).timestamp()

    def tail(self):
        return "\n".join(self.lines()[-60:])


class ProcessFacts:
    """What the kernel tells of any process."""

    def __init__(self, pid):
        self.pid = pid

    def cpu_seconds(self):
        """The processor time that all its threads have used."""
        fields = Path(f"/proc/{self.pid}/stat").read_text().rpartition(")")[2].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def memory_bytes(self):
        """Its resident size."""
        pages = Path(f"/proc/{self.pid}/statm").read_text().split()[1]
        return int(pages) * os.sysconf("SC_PAGE_SIZE")

    def descendants(self):
        """The processes that it has started, and theirs."""
        found = subprocess.run(["pgrep", "--parent", str(self.pid)], stdout=subprocess.PIPE).stdout
        for child in map(ProcessFacts, map(int, found.split())):
            yield child
            yield from child.descendants()


class Process(ProcessFacts):
    """Runs in a process group of its own, with both output streams in `log`."""

    def __init__(self, command, network, env, log_path, **popen_options):
        self.name = log_path.stem
        self.log = Log(log_path)
        self._sent = set()
        with open(log_path, "ab") as output, network.entered():
            options = {"stdin": subprocess.DEVNULL, "stdout": output, **popen_options}
            self.popen = subprocess.Popen(command, env=env, stderr=output, start_new_session=True,
                                          **options)
        super().__init__(self.popen.pid)

    @property
    def running(self):
        return self.popen.poll() is None

    @property
    def crashed(self):
        """Ended by a signal that did not come from us."""
        status = self.popen.poll()
        return status is not None and status < 0 and -status not in self._sent

    def wait(self):
        """Returns the exit status, or minus the signal that ended the process."""
        return self.popen.wait(PATIENCE)

    def expect_signal(self, number):
        """Being ended by it will not count as a crash."""
        self._sent.add(number)

    def send(self, number):
        self._sent.add(number)
        self.popen.send_signal(number)

    def interrupt(self):
        """Ctrl+C. Returns the exit status."""
        self.send(signal.SIGINT)
        return self.wait()

    def kill(self):
        self.send(signal.SIGKILL)
        self.wait()

    def kill_group(self):
        """Ends the process and whatever it started, also what it started in a session of its own."""
        self._sent.add(signal.SIGKILL)
        started = list(self.descendants()) if self.running else []
        with suppress(ProcessLookupError):
            os.killpg(self.pid, signal.SIGKILL)
        for process in started:
            with suppress(ProcessLookupError):
                os.kill(process.pid, signal.SIGKILL)
        self.wait()

    @contextmanager
    def main_thread_stopped(self):
        """Holds its first thread still, and only that one, until the block ends.

        For a GUI program that is the one that runs the main loop, so meanwhile only its log tells
        anything: its windows cannot answer.
        """
        _ptrace(_PTRACE_SEIZE, self.pid)
        held = 0
        try:
            _ptrace(_PTRACE_INTERRUPT, self.pid)
            _, status = os.waitpid(self.pid, _WALL)
            assert os.WIFSTOPPED(status), f"{self.name} ended ({status:#x}) instead of stopping"
            # A signal may have stopped it first, and must still reach it.
            if status >> 16 != _PTRACE_EVENT_STOP:
                held = os.WSTOPSIG(status)
            yield
        finally:
            _ptrace(_PTRACE_DETACH, self.pid, held)

    def catches(self, number):
        """Whether it has a handler for that signal."""
        mask = re.search(r"SigCgt:\s*(\w+)", Path(f"/proc/{self.pid}/status").read_text())[1]
        return bool(int(mask, 16) >> (number - 1) & 1)
