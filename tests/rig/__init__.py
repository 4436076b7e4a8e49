"""Runs the real programs on virtual desktops and drives them as a person would.

It needs the sandbox of scripts/isolate, and nothing of pytest:

    with Rig(Path("build/release/bin"), Path("build/release/e2e/demo")) as rig:
        office = rig.desktop("office")
        sofa = rig.desktop("sofa", network=rig.lan.add_computer(), window_manager=True)
        host = Host(office)
        app = App(sofa, host.invite_link())
        ...
        host.allow()
        host.see("is connected", whole=False)

Whatever takes time is waited for with `wait_until`, never slept for. Leaving the rig stops all it
started, and raises if a program crashed or a sanitizer reported.
"""

from .accessibility import Box, Widget
from .app import App
from .card import Card
from .desktop import Desktop
from .host import Host
from .internet import Internet
from .line_viewer import LineViewer
from .network import Lan, Network
from .process import Log, Process
from .program import Program
from .rig import Rig
from .tracer import Tracer
from .waiting import PATIENCE, wait_until

__all__ = ["App", "Box", "Card", "Desktop", "Host", "Internet", "Lan", "LineViewer", "Log",
           "Network", "PATIENCE", "Process", "Program", "Rig", "Tracer", "Widget", "wait_until"]
