"""Gives every test a rig of its own. rig/__init__.py says how to use it."""

import re
import shutil
from pathlib import Path

import pytest

from rig import App, Card, Host, Rig
from rig.host import skip_first_run


def pytest_addoption(parser):
    parser.addoption("--build-dir", type=Path, default=Path("build/release"),
                     help="the CMake build folder whose programs are tested")


@pytest.fixture(scope="session")
def build_dir(pytestconfig):
    return pytestconfig.getoption("--build-dir").resolve()


@pytest.fixture
def rig(request, build_dir):
    """Logs and screenshots stay in <build folder>/e2e/<test file>/<test>/."""
    output = build_dir / "e2e" / request.path.stem / re.sub(r"[^\w.-]+", "_", request.node.name)
    shutil.rmtree(output, ignore_errors=True)
    with Rig(build_dir / "bin", output) as rig:
        yield rig


@pytest.fixture
def desktop(rig):
    return rig.desktop()


@pytest.fixture
def office(rig):
    return rig.desktop("office", size=(1280, 720))


@pytest.fixture
def sofa(rig):
    """As large as the office's screen, so that full screen shows it pixel for pixel."""
    return rig.desktop("sofa", rig.lan.add_computer(), size=(1280, 720), window_manager=True)


@pytest.fixture
def host(office):
    skip_first_run(office)
    return Host(office)


@pytest.fixture
def app(sofa, host):
    """In its first session."""
    app = App(sofa)
    app.pair_by_link(host)
    return app


@pytest.fixture
def card(office, app):
    card = Card(office)
    app.see_picture(card)
    return card


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test shows the programs' logs and leaves a picture of every screen."""
    report = (yield).get_result()
    rig = getattr(item, "funcargs", {}).get("rig")
    if rig and call.when == "call" and report.failed:
        report.sections += [(program.name, program.log.tail()) for program in rig.programs]
        pictures = [str(desktop.save_screenshot("failure")) for desktop in rig.desktops]
        report.sections.append(("screens", "\n".join(pictures)))
