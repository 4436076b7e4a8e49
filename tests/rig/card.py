"""A test card that covers a desktop's screen, and notes the input that reaches it."""

import random
from typing import NamedTuple

import Xlib.display
from Xlib import XK, X

from .waiting import wait_until

# Top left, top right, bottom left, bottom right.
COLOURS = ((224, 32, 16), (32, 192, 64), (16, 48, 208), (240, 240, 240))

# The side of a square of them, in pixels.
_SPECKLES = 240

_KINDS = {X.KeyPress: "down", X.KeyRelease: "up", X.ButtonPress: "press",
          X.ButtonRelease: "release"}
_ANY_BUTTON = X.Button1Mask | X.Button2Mask | X.Button3Mask
_KEY_NAMES = {code: name[3:] for name, code in vars(XK).items() if name.startswith("XK_")}


class Input(NamedTuple):
    # Such as "down Control_L", "up a", "press 1" or "release 1".
    what: str
    at: tuple


class Card:
    """Four quarters in `colours`. It has the keyboard, and lies over every window."""

    def __init__(self, desktop):
        self._display = Xlib.display.Display(desktop.display)
        self._root = self._display.screen().root
        self._window = self._root.create_window(
            0, 0, 1, 1, 0, X.CopyFromParent, override_redirect=True,
            event_mask=X.KeyPressMask | X.KeyReleaseMask | X.ButtonPressMask | X.ButtonReleaseMask)
        self._seen = []
        self.show()

    def show(self, colours=COLOURS, speckled=False):
        """Paints it anew, over the screen as large as that is now.

        Speckles, in the middle of each quarter, make it cost as many bytes as a page of text.
        """
        screen = self._root.get_geometry()
        self.size, self.colours = (screen.width, screen.height), colours
        self.speckled = speckled
        width, height = screen.width // 2, screen.height // 2
        picture = self._window.create_pixmap(*self.size, screen.depth)
        for index, colour in enumerate(colours):
            brush = picture.create_gc(foreground=int.from_bytes(bytes(colour), "big"))
            x, y = index % 2 * width, index // 2 * height
            picture.fill_rectangle(brush, x, y, width, height)
            if speckled:
                picture.put_image(brush, x + (width - _SPECKLES) // 2, y + (height - _SPECKLES) // 2,
                                  _SPECKLES, _SPECKLES, X.ZPixmap, screen.depth, 0,
                                  random.randbytes(4 * _SPECKLES**2))
        self._window.change_attributes(background_pixmap=picture)
        self._window.configure(width=screen.width, height=screen.height, stack_mode=X.Above)
        self._window.map()
        self._window.clear_area()
        self._window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime)
        # A key that is held would otherwise arrive many times.
        self._display.change_keyboard_control(auto_repeat_mode=X.AutoRepeatModeOff)
        self._display.sync()

    def hide(self):
        self._window.unmap()
        self._display.sync()

    def _key_name(self, keycode):
        return _KEY_NAMES.get(self._display.keycode_to_keysym(keycode, 0), keycode)

    def _read_events(self):
        while self._display.pending_events():
            event = self._display.next_event()
            if kind := _KINDS.get(event.type):
                name = self._key_name(event.detail) if kind in ("down", "up") else event.detail
                self._seen.append(Input(f"{kind} {name}", (event.root_x, event.root_y)))
        return [seen.what for seen in self._seen]

    def input_until(self, last):
        """Waits for that input, and takes it and all that came before it."""
        wait_until(lambda: last in self._read_events(), lambda: f"{last!r} after {self._seen}")
        count = self._read_events().index(last) + 1
        taken, self._seen = self._seen[:count], self._seen[count:]
        return taken

    def expect(self, *expected):
        """Waits for exactly this input, and returns where the pointer was at each."""
        taken = []
        for what in expected:
            taken += self.input_until(what)
        assert [seen.what for seen in taken] == list(expected)
        return [seen.at for seen in taken]

    def is_anything_down(self):
        return any(self._display.query_keymap()) or self._root.query_pointer().mask & _ANY_BUTTON
