"""dorvik-app, and what its user does on its page."""

import re

from .accessibility import Box
from .program import Program
from .waiting import wait_until

# Around a picture that does not fill the window.
BAR_COLOUR = (14, 15, 18)

# What compressing a flat colour may cost, in levels. A wrong matrix or range costs 15 or more.
_COLOUR_TOLERANCE = 6
# Scaling and compression blur an edge by less than this many pixels.
_EDGE = 4


def _alike(seen, wanted):
    return all(abs(a - b) <= _COLOUR_TOLERANCE for a, b in zip(seen, wanted))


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

    def disconnect(self):
        """The question, which only a session of some length is asked, is answered too."""
        log = self.log.from_now()
        while "page: close" not in log:
            self.show_strip()
            self.press("Disconnect")
            self.wait_until(lambda: "page: close" in log or self.find("Cancel"), "its leaving")
        self.see("Computers")

    def show_strip(self):
        if tab := self.find("Show Controls"):
            tab.press()

    def box(self):
        """The inside of its window."""
        return self.see("Tessary", role="document web").box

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
        """Looks at each quarter's corners, and at the bars just outside them."""
        window, picture = self.box(), self.picture_box(card.size)
        wanted = {}
        for index, colour in enumerate(card.colours):
            sign_x, sign_y = (1 if index % 2 else -1), (1 if index // 2 else -1)
            half_width, half_height = picture.width / 2, picture.height / 2
            for across, down, shade in ((_EDGE, _EDGE, colour),
                                        (half_width - _EDGE, half_height - _EDGE, colour),
                                        (half_width + _EDGE, half_height + _EDGE, BAR_COLOUR)):
                x = picture.x + half_width + sign_x * min(across, window.width / 2 - 2)
                y = picture.y + half_height + sign_y * min(down, window.height / 2 - 2)
                has_bar = window.width + window.height > picture.width + picture.height + 4 * _EDGE
                if shade != BAR_COLOUR or has_bar:
                    wanted[int(x), int(y)] = shade
        screen = self.desktop.screenshot()
        return [f"{screen.getpixel(at)} for {colour} at {at}" for at, colour in wanted.items()
                if not _alike(screen.getpixel(at), colour)]

    def see_picture(self, card):
        """Waits until its window shows the host's `Card` in its colours, letterboxed."""
        wait_until(lambda: not self._flaws_in(card), lambda: f"the card: {self._flaws_in(card)}")
