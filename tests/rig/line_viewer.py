"""A device for the host to meet: the viewer library with lines of text in place of a window."""

import subprocess

from .program import Program


class LineViewer(Program):
    """See line_viewer.cpp. `road` is "plain" or "code" with a ticket, or "invite" with a link."""

    def __init__(self, desktop, name, road, target):
        executable = desktop.rig.bin_dir.parent / "test/line-viewer"
        super().__init__(desktop, executable, name, road, target, stdin=subprocess.PIPE,
                         text=True)

    def command(self, line):
        print(line, file=self.popen.stdin, flush=True)

    def code(self):
        return self.log.field("event code=", "code")

    def wait_for_picture(self):
        self.log.wait_for("event frame")

    def was_turned_away(self):
        """Waits for its end."""
        return self.wait() == 1 and "event paired" not in self.log and "event frame" not in self.log

    def leave(self):
        self.popen.stdin.close()
        assert self.wait() == 0, self.log.text
