"""What scripts/run shows on a computer without a display: the main road, on two virtual screens.

    scripts/isolate /usr/bin/python3 tests/demo.py <build folder>
"""

import sys
import time
from pathlib import Path

from rig import App, Host, Program, Rig, wait_until

TEXT = "Typed on the sofa, written in the office."


def open_editor(desktop):
    """Puts a text editor over the middle of the screen, and returns its text area."""
    editor = Program(desktop, "/usr/bin/l3afpad")
    desktop.xdotool("windowsize", editor.window(), 620, 400, "windowmove", editor.window(), 590, 170)
    area = editor.see("", role="text", state="multi_line")
    editor.wait_until(lambda: area.box.x >= 590, "its new place")
    return area


def demonstrate(rig):
    """Returns the path of a screenshot of the viewer."""
    print("Starting dorvik-host on one virtual screen and dorvik-app on another.", flush=True)
    office = rig.desktop("office", size=(1280, 800), window_manager=True)
    sofa = rig.desktop("sofa", rig.lan.add_computer(), window_manager=True)
    office.run("xsetroot", "-solid", "#3d5a80")
    host, app = Host(office), App(sofa)

    print("Pairing them: the host's link is pasted into the app, and allowed.", flush=True)
    app.pair_by_link(host)
    office.xdotool("windowmove", host.window(), 60, 110)

    print("Typing into an editor on the host, from the viewer.", flush=True)
    area = open_editor(office)
    sofa.click(*app.box().centre)
    sofa.type(TEXT)
    wait_until(lambda: area.text == TEXT, lambda: f"the text, which is {area.text!r}")
    print(f"The host's editor now reads: {area.text}")
    time.sleep(1)  # For the last picture to arrive and the control strip to settle.
    return sofa.save_screenshot("viewer", app.box())


def main(build_dir):
    with Rig(build_dir / "bin", build_dir / "demo") as rig:
        print(f"The viewer's window: {demonstrate(rig)}")


if __name__ == "__main__":
    main(Path(sys.argv[1]))
