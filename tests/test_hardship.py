"""A session outlives a bad network and a crowd of strangers, and pairings outlive a kill."""

import json
import random
import re
import shutil
import signal
import socket
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor
from contextlib import contextmanager, suppress

import pytest

from rig import App, Card, Host, LineViewer, Program, Tracer, wait_until
from rig.host import skip_first_run

BLACKOUT_SECONDS = 5
STRANGERS_AT_ONCE = 8
FLOOD_PACKETS = 60_000
MDNS_PORT = 5353


@contextmanager
def losing(percent, *desktops):
    """Drops that share of the packets that come to each desktop. Some must have been by the end."""
    for desktop in desktops:
        desktop.network.run("nft", "-f", "-", input=f"""table inet loss {{ chain in {{
            type filter hook input priority 0
            iif eth0 numgen random mod 100 <= {percent - 1} counter drop
        }}; }}""")
    yield
    dropped = 0
    for desktop in desktops:
        rules = desktop.network.run("nft", "list table inet loss")
        desktop.network.run("nft", "delete table inet loss")
        dropped += int(re.search(r"packets (\d+)", rules)[1])
    assert dropped > 0


def show_next(card, **how):
    """Changes every quarter's colour."""
    card.show(card.colours[1:] + card.colours[:1], **how)


def check_session(app, host, card):
    """The picture is right, a key arrives, and it is still the first session and stream."""
    app.see_picture(card)
    app.desktop.key("k")
    card.expect("down k", "up k")
    assert len(host.log.lines(": streaming")) == 1 and "stopped streaming" not in host.log


def test_every_picture_and_key_arrives_despite_packet_loss(app, host, card, office, sofa):
    with losing(1, office, sofa):
        for key in "abcdefghijkl":
            show_next(card, speckled=True)
            sofa.key(key)
            app.see_picture(card)
            card.expect(f"down {key}", f"up {key}")
        check_session(app, host, card)


def test_the_picture_is_right_again_after_a_blackout(app, host, card, office, sofa):
    # A single small frame leaves the host whole, and no later one tells the viewer of its loss.
    # Many large ones fill every queue on the way instead.
    for changes, speckled in ((1, False), (25, True)):
        with losing(100, office, sofa):
            sofa.key("b")
            for _ in range(changes):
                show_next(card, speckled=speckled)
                time.sleep(BLACKOUT_SECONDS / changes)
        card.expect("down b", "up b")
        check_session(app, host, card)


@contextmanager
def overhearing(network):
    """Yields a list that is then filled with the (port, payload) of what came there by UDP."""
    ethernet_ipv4 = 0x0800
    with network.entered(), socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM) as tap:
        tap.bind(("eth0", ethernet_ipv4))
        tap.setblocking(False)
        heard = []
        yield heard
        with suppress(BlockingIOError):
            while packet := tap.recv(65536):
                port = int.from_bytes(packet[22:24], "big")
                if packet[9] == socket.IPPROTO_UDP and port != MDNS_PORT:
                    heard.append((port, packet[28:1500]))


def flood(network, address, heard):
    """Noise, and real packets as they were, cut short or with a bit flipped, from many ports."""
    dice = random.Random(1)
    with network.entered():
        sockets = [socket.socket(type=socket.SOCK_DGRAM) for _ in range(200)]
    for number in range(FLOOD_PACKETS):
        port, real = dice.choice(heard)
        flipped = bytearray(real)
        flipped[dice.randrange(len(real)) // dice.choice((1, 40))] ^= 1 << dice.randrange(8)
        forms = (dice.randbytes(dice.randrange(1400)), real, real[:dice.randrange(len(real))],
                 flipped)
        sockets[number % len(sockets)].sendto(dice.choice(forms), (address, port))
    for each in sockets:
        each.close()


@pytest.mark.main_road
def test_a_flood_of_strangers_neither_gets_in_nor_disturbs(rig, app, host, card, office):
    street = rig.desktop("street", rig.lan.add_computer())
    strangers = []

    def send_strangers():
        for _ in range(STRANGERS_AT_ONCE):
            strangers.append(LineViewer(street, f"Stranger {len(strangers)}", "plain", host.ticket))

    with overhearing(office.network) as heard:
        check_session(app, host, card)
        send_strangers()
        wait_until(lambda: not all(each.running for each in strangers), "one too many")

    with ThreadPoolExecutor() as pool:
        flooding = pool.submit(flood, street.network, office.network.address, heard)
        send_strangers()
        while not flooding.done():
            show_next(card)
            check_session(app, host, card)
        flooding.result()

    # They hold every place there is for strangers, but not those of a paired device.
    app.disconnect()
    app.connect()
    app.see_picture(card)
    assert all(each.was_turned_away() for each in strangers)
    assert len(host.approved_devices()) == 1


def test_the_host_killed_at_any_step_of_a_pairing_still_knows_the_earlier_ones(host, office):
    file = office.data_dir / "approved-devices.json"

    def known():
        return {device["name"] for device in host.approved_devices()}

    def start_pairing(name):
        device = LineViewer(office, name, "invite", host.invite_link())
        # The prompt may be gone with the host before the press is seen to be taken.
        with suppress(AssertionError):
            host.allow()
        return device

    tracer = Tracer(host, file)
    first = start_pairing("First")
    first.wait_for_picture()
    calls = tracer.finish()
    first.leave()

    node_id = host.node_id
    for call in calls:
        earlier, name = known(), str(call)
        Tracer(host, file, kill_before=call)
        device = start_pairing(name)
        assert host.wait() == -signal.SIGKILL
        device.kill()
        assert earlier <= known() <= earlier | {name}
        assert name in known() or "event paired" not in device.log
        killed = host.pid
        host = Host(office)
        assert host.node_id == node_id and "unreadable" not in host.log
        assert not list(office.data_dir.glob(f"*.{killed}.tmp")), "what the kill left is removed"
    LineViewer(office, "First", "plain", host.ticket).wait_for_picture()


def test_the_app_killed_at_any_step_of_a_pairing_still_knows_the_earlier_ones(rig, host, sofa):
    hall = rig.desktop("hall", rig.lan.add_computer())
    app = App(sofa)
    file = app.data_dir / "paired-hosts.json"

    def known():
        return {entry["nodeID"] for entry in json.loads(file.read_text())}

    def start_pairing(host):
        assert Program(sofa, "dorvik-app", host.invite_link()).wait() == 0
        app.accept_link(host)
        host.allow()

    app.see("Paste Link")
    tracer = Tracer(app, file)
    start_pairing(host)
    app.wait_until_live()
    calls = tracer.finish()
    app.disconnect()

    for call in calls:
        earlier = known()
        shutil.rmtree(hall.data_dir, ignore_errors=True)
        skip_first_run(hall)
        another = Host(hall)
        Tracer(app, file, kill_before=call)
        start_pairing(another)
        assert app.wait() == -signal.SIGKILL
        app.kill_group()
        another.stop()
        assert earlier <= known() <= earlier | {another.node_id}
        killed = app.pid
        app = App(sofa)
        app.see(", local", whole=False)
        assert "unreadable" not in app.log
        assert not list(app.data_dir.glob(f"*.{killed}.tmp")), "what the kill left is removed"
    app.connect()
    assert len(host.log.lines("pairing answered")) == 1


def test_the_host_killed_while_its_key_moves_to_the_keyring_keeps_its_identity(host, office):
    key, marker = (office.data_dir / f"secret-key.{kind}" for kind in ("bin", "secret-service"))
    node_id, secret = host.node_id, key.read_bytes()
    host.stop()
    office.start_keyring()

    def start_traced(**how):
        office.run("secret-tool", "clear", "application", "dorvik", check=False)
        marker.unlink(missing_ok=True)
        key.write_bytes(secret)
        # The shell becomes the host once the tracer is in place.
        traced = Program(office, "/bin/sh", "-c", 'read go; exec "$0"',
                         office.rig.bin_dir / "dorvik-host", stdin=subprocess.PIPE)
        tracer = Tracer(traced, key, marker, **how)
        traced.popen.stdin.close()
        return traced, tracer

    traced, tracer = start_traced()
    traced.log.wait_for(": listening ")
    calls = tracer.finish()
    traced.kill()
    assert not key.exists()

    for call in calls:
        traced, _ = start_traced(kill_before=call)
        assert traced.wait() == -signal.SIGKILL
        host = Host(office)
        assert host.node_id == node_id and not key.exists()
        host.stop()
