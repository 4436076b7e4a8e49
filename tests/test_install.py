"""What `cmake --install` lays down works from there."""

import subprocess

from rig import App, wait_until


def test_the_installed_app_starts_the_host_beside_it(desktop, build_dir):
    prefix = desktop.home / "prefix"
    subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], check=True)
    desktop.run("desktop-file-validate", prefix / "share/applications/dorvik-app.desktop")
    assert desktop.run(prefix / "bin/dorvik-host", "--version") == "dorvik-host 0.1.4\n"

    app = App(desktop, executable=prefix / "bin/dorvik-app", env={"DORVIK_NO_HOST": None})
    app.see("Paste Link")
    wait_until((desktop.runtime_dir / "dorvik-host.sock").exists, "the host")
