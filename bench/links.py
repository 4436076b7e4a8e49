"""Links that lose or delay packets, made on one computer's port of a rig's LAN."""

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
def lossy(network, per_mille):
    """Drops at random that share of the packets that leave `network`, and of those that reach it."""
    rules = f"""table inet lossy {{
      chain leaving {{ type filter hook output priority 0; numgen random mod 1000 < {per_mille} drop; }}
      chain arriving {{ type filter hook input priority 0; numgen random mod 1000 < {per_mille} drop; }}
    }}"""
    network.run("nft", "-f", "-", input=rules)
    yield
    network.run("nft", "delete", "table", "inet", "lossy")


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
    silences, stop = [], threading.Event()
    last_start = time.time() + seconds - milliseconds / 1000

    def drop_out():
        pause = random.Random()
        while not stop.wait(seconds_apart * pause.uniform(0.5, 1.5)):
            if time.time() > last_start:
                return
            before = time.time()
            network.run("nft", "add", "element", "inet", "dropouts", "silent",
                        f"{{ 0 timeout {milliseconds}ms }}")
            silences.append((before, time.time() + milliseconds / 1000))
            time.sleep(milliseconds / 1000)

    thread = threading.Thread(target=drop_out)
    thread.start()
    try:
        yield silences
    finally:
        stop.set()
        thread.join()
        network.run("nft", "delete", "table", "inet", "dropouts")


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
                                 "-d", f"{milliseconds}+{jitter}"],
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
