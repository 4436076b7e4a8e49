"""dorvik-app, and what its user does on its page."""

import re
from contextlib import suppress

from PIL import ImageStat

from .accessibility import Box, Vanished
from .program import Program
from .waiting import wait_until

# Around a picture that does not fill the window.
BAR_COLOUR = (14, 15, 18)

# What compressing a flat colour may cost, in levels. A wrong matrix or range costs 15 or more.
_COLOUR_TOLERANCE = 6
# The same where speckles take most of the bits.
_SPECKLED_TOLERANCE = 40
# Scaling and compression blur an edge by less than this many pixels.
_EDGE = 4


def _alike(seen, wanted, card):
    tolerance = _SPECKLED_TOLERANCE if card.speckled else _COLOUR_TOLERANCE
    return all(abs(a - b) <= tolerance for a, b in zip(seen, wanted))


def _probes(card, picture, window):
    """Points with their colours: two corners of each quarter, and the bars just outside."""
    middle_x, middle_y = picture.centre
    far_x, far_y = picture.width / 2 - _EDGE, picture.height / 2 - _EDGE
    for (across, down), colour in zip(((-1, -1), (1, -1), (-1, 1), (1, 1)), card.colours):
        for x, y, shade in ((_EDGE, _EDGE, colour), (far_x, far_y, colour),
                            (far_x + 2 * _EDGE, far_y, BAR_COLOUR),
                            (far_x, far_y + 2 * _EDGE, BAR_COLOUR)):
            at = int(middle_x + across * x), int(middle_y + down * y)
            if window.contains(Box(*at, 1, 1)):
                yield at, shade


class App(Program):
    """Starts no host beside it and checks for no update, unless `env` says otherwise."""

    def __init__(self, desktop, *arguments, executable="dorvik-app", env=None):
        env = {"DORVIK_NO_HOST": "1", "DORVIK_UPDATE_URL": "", "G_DEBUG": "fatal-criticals",
               **(env or {})}
        super().__init__(desktop, executable, *arguments, env=env)
        self.data_dir = desktop.data_dir / "dorvik-viewer"

    def quit(self):
        """Closes the window and returns the exit status."""
        self.close_window()
        return self.wait()

    def stop(self):
        if self.windows():
            self.quit()
        else:
            self.kill()

    def accept_link(self, host):
        """Compares the fingerprint of the link that it has read with the host's, and pairs."""
        fingerprint = "-".join(re.findall("....", host.node_id[:24].upper()))
        self.see(fingerprint, whole=False)
        self.press("Pair")

    def pair_by_link(self, host, button="Paste Link"):
        """`button` opens the sheet "Add Computer". Returns once the session is live."""
        self.desktop.set_clipboard(host.invite_link())
        self.press(button)
        self.see("Pairing Link")
        self.press("Paste Link")
        self.accept_link(host)
        host.allow()
        self.wait_until_live()

    def connect(self):
        """To the first computer of the list."""
        self.press("Connect")
        self.wait_until_live()

    def wait_until_live(self):
        self.see(re.compile("(Computer|Mac) screen"), state="focusable")

    def use_strip(self, label):
        """Presses a button of the control strip, which may be hiding behind its tab."""
        def pressed():
            with suppress(Vanished):
                if button := self.find(label, role="push button"):
                    button.press()
                    return True
                if tab := self.find("Show Controls"):
                    tab.press()
            return False

        self.wait_until(pressed, f"{label!r} in the strip")

    def disconnect(self):
        self.use_strip("Disconnect")
        # Only a session of some length is asked about.
        if self.see(re.compile("Computers|Cancel")).label == "Cancel":
            self.press("Disconnect")
            self.see("Computers")

    def box(self):
        """The inside of its window."""
        return self.see("Tessary", role="document web").box

    def is_light(self):
        """Whether the middle of its window has been painted mostly light, as the list and cards are."""
        x, y = self.box().centre
        middle = self.desktop.screenshot((x - 150, y - 150, 300, 300))
        return ImageStat.Stat(middle.convert("L")).median[0] > 200

    def picture_box(self, size):
        """Where a picture of that size belongs: centred, and as large as fits the window."""
        window = self.box()
        scale = min(window.width / size[0], window.height / size[1])
        width, height = size[0] * scale, size[1] * scale
        return Box(window.x + (window.width - width) / 2, window.y + (window.height - height) / 2,
                   width, height)

    def aim(self, card, x, y):
        """The point of this screen that shows that pixel of the host's."""
        picture = self.picture_box(card.size)
        scale = picture.width / card.size[0]
        return round(picture.x + x * scale), round(picture.y + y * scale)

    def _flaws_in(self, card):
        screen = self.desktop.screenshot()
        on_screen = Box(0, 0, *screen.size)
        flaws = []
        for at, colour in _probes(card, self.picture_box(card.size), self.box()):
            # A window manager may bring a window back partly off the screen for a moment.
            if not on_screen.contains(Box(*at, 1, 1)):
                flaws.append(f"nothing for {colour} at {at}, off the screen")
            elif not _alike(seen := screen.getpixel(at), colour, card):
                flaws.append(f"{seen} for {colour} at {at}")
        return flaws

    def shows_picture(self, card):
        """Whether its window shows the host's `Card` in its colours, letterboxed."""
        return not self._flaws_in(card)

    def see_picture(self, card):
        wait_until(lambda: self.shows_picture(card), lambda: f"the card: {self._flaws_in(card)}")
