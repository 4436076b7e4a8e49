"""Watches the system calls with which a program writes its files, and kills it at one of them."""

import re
import signal
from collections import Counter
from typing import NamedTuple

# What is on the disk changes only at these, so a kill before each leaves every state there can be.
_CALLS = "/^(open|creat|write|pwrite|f.*sync|f?truncate|rename|link|unlink)"
_LINE = re.compile(r"^(?:\[pid +\d+\] )?(\w+)\((.*)", re.MULTILINE)


class Call(NamedTuple):
    name: str
    # Among the calls of that name, from 1.
    number: int


class Tracer:
    """Follows the running `program`'s use of `files` and of their temporary files from now on."""

    def __init__(self, program, *files, kill_before=None, hold_before=None):
        """`hold_before` makes that call wait two seconds before it is made, as on a slow disk."""
        paths = [*files, *(file.with_suffix(f".{program.pid}.tmp") for file in files)]
        options = [f"--trace-path={path}" for path in paths]
        if kill_before:
            options.append(f"--inject={kill_before.name}:signal=KILL:when={kill_before.number}")
            program.expect_signal(signal.SIGKILL)
        if hold_before:
            options.append(
                f"--inject={hold_before.name}:delay_enter=2000000:when={hold_before.number}")
        self._strace = program.desktop.start("strace", f"--attach={program.pid}", "--follow-forks",
                                             f"--trace={_CALLS}", *options)
        self._strace.log.wait_for("attached")

    def finish(self):
        """Lets go of the program, and returns the calls with which it has written."""
        self._strace.interrupt()
        counts = Counter()
        calls = []
        for name, arguments in _LINE.findall(self._strace.log.text):
            counts[name] += 1
            if "O_RDONLY" not in arguments:
                calls.append(Call(name, counts[name]))
        assert calls, f"nothing was saved: {self._strace.log.text}"
        return calls
