"""A host and a viewer in two homes, each behind a NAT, with a relay between them."""

from contextlib import closing

import pytest

from rig import App, Card, Host, Internet, wait_until

# The relay's share of the traffic. A direct session sends it only keep-alives.
MOST, HARDLY_ANY = 0.9, 0.1


class Session:
    """Paired by link, and showing the host's test card."""

    def __init__(self, rig, internet, strict):
        self._internet = internet
        self._programs = rig.bin_dir.parent / "test"
        self.host_home, self.viewer_home = internet.add_home(strict), internet.add_home(strict)
        self._office = rig.desktop("office", network=self.host_home.network)
        self.start_host()
        sofa = rig.desktop("sofa", network=self.viewer_home.network, window_manager=True)
        self.app = App(sofa, executable=self._programs / "relayed-app")
        self.app.pair_by_link(self.host)
        self.card = Card(self._office)
        self.app.see_picture(self.card)

    def start_host(self, *arguments):
        self.host = Host(self._office, *arguments, executable=self._programs / "relayed-host")

    def use(self):
        """New pictures one way, a click the other."""
        for _ in self.card.colours:
            self.card.show(self.card.colours[1:] + self.card.colours[:1])
            self.app.see_picture(self.card)
        self.app.desktop.click(*self.app.aim(self.card, 400, 400))
        self.card.expect("press 1", "release 1")

    def relayed_share(self):
        return self._internet.relayed_share(self.use)

    def assert_unbroken(self):
        assert "disconnected" not in self.host.log


@pytest.fixture
def internet(rig):
    with closing(Internet(rig)) as internet:
        yield internet


def test_a_session_moves_to_a_direct_path_and_falls_back_when_that_is_cut(rig, internet):
    session = Session(rig, internet, strict=False)
    wait_until(lambda: session.relayed_share() < HARDLY_ANY, "the move to a direct path")

    session.viewer_home.cut_off_from(session.host_home)
    session.use()
    session.assert_unbroken()


def test_a_direct_session_needs_the_relay_no_more(rig, internet):
    session = Session(rig, internet, strict=False)
    wait_until(lambda: session.relayed_share() < HARDLY_ANY, "the move to a direct path")

    internet.relay.kill()
    session.use()
    internet.start_relay()
    session.assert_unbroken()


def test_strict_nats_keep_a_session_on_the_relay_and_it_outlives_a_restart(rig, internet):
    session = Session(rig, internet, strict=True)
    wait_until(lambda: session.relayed_share() > MOST, "the end of the attempts to punch through")

    internet.relay.kill()
    internet.start_relay()
    session.use()
    session.assert_unbroken()


def test_a_host_on_a_new_port_is_reached_by_its_node_id_alone(rig, internet):
    session = Session(rig, internet, strict=False)
    session.app.disconnect()
    session.host.stop()
    # Below the range from which its first port, the one in the viewer's ticket, was drawn.
    session.start_host("--bind", "0.0.0.0:4000")

    session.app.connect()
    wait_until(lambda: session.relayed_share() < HARDLY_ANY, "the move to a direct path")
