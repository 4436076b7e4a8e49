"""Links that lose, delay or cut packets, or move an address, on the computers of a rig's LAN."""

import random
import re
import shutil
import subprocess
import tempfile
import threading
import time
from contextlib import contextmanager
from pathlib import Path

from rig.waiting import wait_until


@contextmanager
def lossy(lan, network, per_mille):
    """Drops at random that share of the packets on `network`'s cable, each way.

    The switch drops them as it passes them on: by then a run of packets that the system sent as
    one has been cut into the packets on the wire, and each is lost or not on its own.
    """
    port = lan.ports[network.address]
    rules = f"""table bridge lossy {{
      chain passing {{
        type filter hook forward priority 0
        iifname "{port}" numgen random mod 1000 < {per_mille} drop
        oifname "{port}" numgen random mod 1000 < {per_mille} drop
      }}
    }}"""
    lan.switch.run("nft", "-f", "-", input=rules)
    yield
    lan.switch.run("nft", "delete", "table", "bridge", "lossy")


@contextmanager
def _in_background(act):
    """Runs `act(stop)` on a thread until it returns, or until the block ends and sets `stop`."""
    stop = threading.Event()
    thread = threading.Thread(target=act, args=(stop,))
    thread.start()
    try:
        yield
    finally:
        stop.set()
        thread.join()


@contextmanager
def dropping_out(network, milliseconds, seconds_apart, seconds):
    """Drops every packet that leaves `network` or reaches it, for `milliseconds` at a time.

    The silences begin at random, with about `seconds_apart` from the end of one to the start of
    the next, and only within the first `seconds`. Yields a list that gets each one's (start,
    end) in Unix time as it begins: from just before it can have started to just after it has
    surely ended.
    """
    # The kernel times each silence: an element of the set lasts its timeout, and the rules match
    # every packet while it lasts, so a busy machine delays when a silence begins but not its end.
    rules = """table inet dropouts {
      set silent { type mark; flags timeout; }
      chain leaving { type filter hook output priority 0; meta mark @silent drop; }
      chain arriving { type filter hook input priority 0; meta mark @silent drop; }
    }"""
    network.run("nft", "-f", "-", input=rules)
    silences = []
    last_start = time.time() + seconds - milliseconds / 1000

    def drop_out(stop):
        pause = random.Random()
        while not stop.wait(seconds_apart * pause.uniform(0.5, 1.5)):
            if time.time() > last_start:
                return
            before = time.time()
            network.run("nft", "add", "element", "inet", "dropouts", "silent",
                        f"{{ 0 timeout {milliseconds}ms }}")
            silences.append((before, time.time() + milliseconds / 1000))
            time.sleep(milliseconds / 1000)

    try:
        with _in_background(drop_out):
            yield silences
    finally:
        network.run("nft", "delete", "table", "inet", "dropouts")


def _bytes_sent_from(network, table):
    """By each address that `table`'s chain "leaving" counts."""
    listed = network.run("nft", "list", "chain", "inet", table, "leaving")
    return {address: int(count) for address, count in
            re.findall(r"ip saddr (\S+) counter packets \d+ bytes (\d+)", listed)}


@contextmanager
def cut_in_use(network, seconds):
    """Drops for good, `seconds` from now, every packet to and from the address of `network` that
    sent the most in the second before, while its other addresses carry on.

    Yields a list that gets the cut's (start, end, address, interface) once it is made, in Unix
    time.
    """
    counted = " ".join(f"ip saddr {address} counter;" for address in network.addresses.values())
    network.run("nft", "-f", "-", input=f"""table inet cut {{
      chain leaving {{ type filter hook output priority 0; {counted} }}
      chain arriving {{ type filter hook input priority 0; }}
    }}""")
    cuts = []

    def cut(stop):
        if stop.wait(seconds - 1):
            return
        before = _bytes_sent_from(network, "cut")
        if stop.wait(1):
            return
        sent = {address: count - before[address]
                for address, count in _bytes_sent_from(network, "cut").items()}
        in_use = max(sent, key=sent.get)
        start = time.time()
        network.run("nft", "-f", "-", input=f"""
          add rule inet cut leaving ip saddr {in_use} drop
          add rule inet cut arriving ip daddr {in_use} drop""")
        interface = next(name for name, address in network.addresses.items() if address == in_use)
        cuts.append((start, time.time(), in_use, interface))

    try:
        with _in_background(cut):
            yield cuts
    finally:
        network.run("nft", "delete", "table", "inet", "cut")


def _moved_rules(toward, zone, address):
    """Those of table "moving" for the move to `address`; see `moving`."""
    udp = f"meta l4proto udp ct zone set {zone}"
    return f"""flush chain ip moving leaving
      flush chain ip moving arriving
      flush chain ip moving translating
      add rule ip moving leaving ip daddr {toward} {udp}
      add rule ip moving arriving ip saddr {toward} {udp}
      add rule ip moving translating ip daddr {toward} meta l4proto udp snat to {address}"""


@contextmanager
def moving(network, toward, seconds_apart, seconds):
    """Gives what `network` sends to `toward` by UDP another source address every `seconds_apart`,
    within the first `seconds`, as a move to another network or a NAT that rebinds would; what
    comes back to those addresses reaches `network` as before, so only `toward` sees the moves.

    The addresses are on the LAN of `network`'s first interface, from .201 on, so that its
    neighbours find them. Yields a list that gets each move's (start, end) in Unix time.
    """
    # A translation holds for as long as its connection is tracked, so each move also takes the
    # packets into a tracking zone of their own, where their connection is new. (Rewriting their
    # addresses in a rule would be simpler, but the kernel may refuse it.)
    network.run("nft", "-f", "-", input="""table ip moving {
      chain leaving { type filter hook output priority raw; }
      chain arriving { type filter hook prerouting priority raw; }
      chain translating { type nat hook postrouting priority srcnat; }
    }""")
    prefix = network.address.rpartition(".")[0]
    moves, taken = [], []
    last_start = time.time() + seconds

    def move(stop):
        while not stop.wait(seconds_apart) and time.time() < last_start:
            taken.append(f"{prefix}.{200 + len(taken) + 1}")
            network.run("ip", "address", "add", f"{taken[-1]}/24", "dev", "eth0")
            start = time.time()
            network.run("nft", "-f", "-", input=_moved_rules(toward, len(taken), taken[-1]))
            moves.append((start, time.time()))

    try:
        with _in_background(move):
            yield moves
    finally:
        network.run("nft", "delete", "table", "ip", "moving")
        for address in taken:
            network.run("ip", "address", "del", f"{address}/24", "dev", "eth0")


@contextmanager
def delayed(lan, network, milliseconds, jitter, logs):
    """Delays each way of `network`'s link by `milliseconds`, give or take `jitter`.

    The kernel has no delaying queue, so the link goes through a hub and a filter in user space:
    its port moves to a bridge of its own with one tap device, and another tap device on the LAN's
    bridge takes its place, the filter passing packets between the two in their order.
    """
    switch, port = lan.switch, lan.ports[network.address]
    for tap in ("delay-near", "delay-far"):
        switch.run("ip", "tuntap", "add", "dev", tap, "mode", "tap")
    switch.run("ip", "link", "add", "delayed", "up", "type", "bridge")
    for device, bridge in ((port, "delayed"), ("delay-near", "delayed"), ("delay-far", "switch")):
        switch.run("ip", "link", "set", device, "master", bridge, "up")

    # A short path: a Unix socket's may not be long.
    sockets = Path(tempfile.mkdtemp(prefix="hub-"))
    hub_pid, started = sockets / "hub.pid", []
    with switch.entered(), open(logs / "hub.log", "w") as hub_log, \
            open(logs / "filter.log", "w") as filter_log:
        subprocess.run(["vde_switch", "--daemon", "--hub", "--tap", "delay-near",
                        "--sock", sockets / "hub", "--pidfile", hub_pid],
                       stdin=subprocess.DEVNULL, stdout=hub_log, stderr=hub_log, check=True)
        # Written by the daemon once it has left its parent.
        wait_until(lambda: hub_pid.exists() and hub_pid.read_text().strip(), "the hub's pid file")
        started.append(int(hub_pid.read_text()))
        # Its console must stay open, or it ends.
        wire = subprocess.Popen(["wirefilter", "-v", f"{sockets / 'hub'}:tap://delay-far",
                                 "-d", f"{milliseconds}+{jitter}" if jitter else str(milliseconds)],
                                stdin=subprocess.PIPE, stdout=filter_log, stderr=filter_log,
                                start_new_session=True)
    try:
        yield
    finally:
        wire.kill()
        wire.wait()
        for pid in started:
            subprocess.run(["kill", str(pid)], check=False)
        switch.run("ip", "link", "set", port, "master", "switch")
        for device in ("delayed", "delay-near", "delay-far"):
            switch.run("ip", "link", "del", device)
        shutil.rmtree(sockets, ignore_errors=True)


def round_trip(network, address, count=20):
    """The milliseconds of `count` pings from `network` to `address`: min, avg, max and mdev."""
    printed = network.run("ping", "-q", "-n", "-c", str(count), "-i", "0.2", address)
    return tuple(map(float, re.search(r"= ([\d.]+)/([\d.]+)/([\d.]+)/([\d.]+)", printed).groups()))
