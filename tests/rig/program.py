"""A program under test, and its windows as a person meets them."""

import re
from contextlib import suppress

import Xlib.display
import Xlib.protocol.event

from .accessibility import Vanished
from .process import Process
from .waiting import wait_until

_PRESSABLE = ("push button", "toggle button", "radio button", "check box", "link", "menu item",
              "page tab", "list item")


class Program(Process):
    """`executable` is a name in the rig's program folder, or an absolute path.

    Widgets are found by their label: the whole of it, a part with `whole=False`, or a compiled
    pattern that matches all of it. Only those that are shown count.
    """

    def __init__(self, desktop, executable, *arguments, env=None, **popen_options):
        self.desktop = desktop
        rig = desktop.rig
        super().__init__([rig.bin_dir / executable, *map(str, arguments)], desktop.network,
                         desktop.environment(env), rig.new_log_path(desktop.name, executable),
                         **popen_options)
        rig.programs.append(self)

    def stop(self):
        """How the rig ends the program if it still runs."""
        self.kill()

    def wait_until(self, condition, what):
        """As the function of that name, but fails at once if the program ends."""
        def checked():
            assert self.running, f"{self.name} ended ({self.wait()}) before showing {what}"
            return condition()

        return wait_until(checked, lambda: f"{what}; {self.name} shows {self.labels()}")

    def _widgets(self):
        for root in self.desktop.bus.applications(self.pid):
            yield from root.descendants()

    def labels(self):
        """All that the program shows now, in reading order."""
        found = []
        for widget in self._widgets():
            with suppress(Vanished):
                if (label := widget.label) and widget.shown:
                    found.append(label)
        return found

    def find(self, label, role=None, whole=True, state=None):
        """The first such widget now, or None. `role` is one role or a tuple of them."""
        if isinstance(label, str):
            label = re.compile(re.escape(label) if whole else f".*{re.escape(label)}.*", re.DOTALL)
        roles = (role,) if isinstance(role, str) else role
        for widget in self._widgets():
            with suppress(Vanished):
                if (label.fullmatch(widget.label) and (not roles or widget.role in roles) and
                        widget.shown and (not state or widget.is_(state))):
                    return widget
        return None

    def see(self, label, **how):
        """Waits for a widget, as `find` finds it."""
        return self.wait_until(lambda: self.find(label, **how), repr(label))

    def read(self, pattern):
        """Waits for a label that the regular expression matches, and returns the match."""
        return self.wait_until(
            lambda: next(filter(None, (re.fullmatch(pattern, text) for text in self.labels())),
                         None), repr(pattern))

    def see_no(self, label, **how):
        """Waits until there is no such widget."""
        self.wait_until(lambda: not self.find(label, **how), f"no {label!r}")

    def press(self, label, role=_PRESSABLE, whole=True):
        """Waits for an enabled button and presses it, wherever the pointer is."""
        def pressed():
            with suppress(Vanished):
                if button := self.find(label, role, whole, state="sensitive"):
                    button.press()
                    return True
            return False

        self.wait_until(pressed, f"the button {label!r}")

    def click(self, label, **how):
        """Waits for a widget and clicks its middle with the real pointer."""
        widget = self.see(label, **how)
        widget.scroll_into_view()
        self.desktop.click(*widget.box.centre)

    def fill(self, label, text):
        """Types into the text field with that label, in place of what it holds."""
        field = self.see(label, role="entry")
        self.focus_window()
        field.focus()
        self.wait_until(lambda: field.is_("focused"), f"the focus in {label!r}")
        self.desktop.key("ctrl+a")
        self.desktop.type(text)
        self.wait_until(lambda: field.text == text, f"the text in {label!r}")

    def windows(self):
        """The X ids of its visible windows, oldest first."""
        found = self.desktop.run("xdotool", "search", "--onlyvisible", "--pid", self.pid,
                                 check=False)
        return sorted(map(int, found.split()))

    def window(self):
        """Waits for its main window and returns the X id."""
        return self.wait_until(self.windows, "a window")[0]

    def focus_window(self):
        self.desktop.xdotool("windowfocus", "--sync", self.window())

    def close_window(self):
        """Asks as a window manager does when its close button is clicked."""
        display = Xlib.display.Display(self.desktop.display)
        window = display.create_resource_object("window", self.window())
        window.send_event(Xlib.protocol.event.ClientMessage(
            window=window, client_type=display.intern_atom("WM_PROTOCOLS"),
            data=(32, [display.intern_atom("WM_DELETE_WINDOW"), 0, 0, 0, 0])))
        display.sync()
        display.close()
