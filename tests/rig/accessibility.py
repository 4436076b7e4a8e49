"""What a screen reader sees of a desktop: GTK's widgets and the page's elements alike.

This speaks AT-SPI over D-Bus itself, because libatspi serves only one desktop per process.
"""

from contextlib import suppress
from typing import NamedTuple

import gi

from .waiting import PATIENCE

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

_DESKTOP = ("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root")
# Stands in a text for each child element.
_EMBEDDED_OBJECT = "\ufffc"

# Raised by a widget that has gone since it was found.
Vanished = GLib.Error


class Box(NamedTuple):
    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self):
        return self.x + self.width // 2, self.y + self.height // 2

    def contains(self, other):
        return (self.x <= other.x and other.x + other.width <= self.x + self.width and
                self.y <= other.y and other.y + other.height <= self.y + self.height)


class AccessibilityBus:
    def __init__(self, address):
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
                 Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        self._connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)

    def call(self, owner, path, interface, method, signature="", *arguments):
        """Returns the first value of the answer."""
        parameters = GLib.Variant(f"({signature})", arguments)
        return self._connection.call_sync(owner, path, interface, method, parameters, None,
                                          Gio.DBusCallFlags.NONE, PATIENCE * 1000).unpack()[0]

    def _ask_bus(self, method, name):
        return self.call("org.freedesktop.DBus", "/", "org.freedesktop.DBus", method, "s", name)

    def has_name(self, name):
        return self._ask_bus("NameHasOwner", name)

    def applications(self, pid=None):
        """The root widget of every program, or of the one with that process id."""
        found = []
        for root in Widget(self, *_DESKTOP).children:
            with suppress(Vanished):
                if pid in (None, self._ask_bus("GetConnectionUnixProcessID", root.owner)):
                    found.append(root)
        return found

    def close(self):
        with suppress(GLib.Error):
            self._connection.close_sync()


class Widget:
    """Every property is asked afresh."""

    def __init__(self, bus, owner, path, on_page=False):
        self._on_page = on_page
        self._bus = bus
        self.owner = owner
        self._path = path

    def _call(self, interface, *call):
        return self._bus.call(self.owner, self._path, f"org.a11y.atspi.{interface}", *call)

    def _property(self, interface, name):
        return self._bus.call(self.owner, self._path, "org.freedesktop.DBus.Properties", "Get",
                              "ss", f"org.a11y.atspi.{interface}", name)

    @property
    def name(self):
        return self._property("Accessible", "Name")

    @property
    def role(self):
        """Such as "frame", "label", "push button" or "entry"."""
        return Atspi.role_get_name(Atspi.Role(self._call("Accessible", "GetRole")))

    @property
    def text(self):
        """What a paragraph says or a field holds, without its child elements."""
        if "org.a11y.atspi.Text" not in self._call("Accessible", "GetInterfaces"):
            return ""
        return self._call("Text", "GetText", "ii", 0, -1).replace(_EMBEDDED_OBJECT, "").strip()

    @property
    def label(self):
        """What a person would call it."""
        return self.name or self.text

    @property
    def box(self):
        return Box(*self._call("Component", "GetExtents", "u", Atspi.CoordType.SCREEN))

    @property
    def children(self):
        children = self._call("Accessible", "GetChildren")
        # A web view leaves out its one child, the page, which lives in another process.
        if not children and self._property("Accessible", "ChildCount"):
            page = self._call("Accessible", "GetChildAtIndex", "i", 0)
            return [Widget(self._bus, *page, on_page=True)]
        return [Widget(self._bus, *child, self._on_page) for child in children]

    def is_(self, state):
        """Whether it has an AT-SPI state, such as "checked", "focused" or "sensitive"."""
        low, high = self._call("Accessible", "GetState")
        return bool((high << 32 | low) >> getattr(Atspi.StateType, state.upper()) & 1)

    @property
    def shown(self):
        """On the screen, or on a page and only scrolled out of view."""
        return self._on_page or self.is_("showing")

    def press(self):
        self._call("Action", "DoAction", "i", 0)

    def focus(self):
        self._call("Component", "GrabFocus")

    def scroll_into_view(self):
        if not self.is_("showing"):
            self._call("Component", "ScrollTo", "u", Atspi.ScrollType.ANYWHERE)

    def descendants(self):
        """In reading order, leaving out those that vanish meanwhile."""
        with suppress(Vanished):
            for child in self.children:
                yield child
                yield from child.descendants()
