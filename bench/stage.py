"""The two programs, paired across a LAN, and the ways of measuring them from outside."""

import json
import re
import statistics
import subprocess
import time
from contextlib import contextmanager, suppress
from datetime import datetime
from pathlib import Path
from typing import NamedTuple

import links
from rig import App, Host

SCREEN = (1920, 1080)
LARGE_SCREEN = (3840, 2160)
# With the "video rate" lines, which give the host's target.
HOST_LOG = "dorvik_host=info,dorvik_host::net=debug,warn"
# With a "frame" line for each encoded picture.
HOST_LOG_EACH_FRAME = (
    "dorvik_host=info,dorvik_host::net=debug,dorvik_host::capture_linux=debug,warn")
# A click that takes longer than this many times the p50 of its run is listed by its time.
SLOW = 4


class Usage(NamedTuple):
    """One figure for each program. `page` is the processes that the app's web view starts."""

    host: float
    app: float
    page: float


class Load(NamedTuple):
    mbit_per_second: float
    percent_of_core: Usage


class Road(NamedTuple):
    """One click's way to the probe's eyes, by both programs' logs, in ms."""

    keyframe: bool
    # The app, the network, XTest and the program on the screen, until the host has grabbed.
    to_grab: float
    encoding: float
    to_app: float
    waiting_to_decode: float
    decoding: float
    to_presented: float
    to_seen: float
    kilobytes: float

    @property
    def total(self):
        return (self.to_grab + self.encoding + self.to_app + self.waiting_to_decode
                + self.decoding + self.to_presented + self.to_seen)


def _logged_at(line):
    return datetime.fromisoformat(line.split()[0]).timestamp()


def _numbers(line):
    return {name: int(value) for name, value in re.findall(r" (\w+)=(\d+)\b", line)}


class Stage:
    """Connected once it is made."""

    def __init__(self, rig, screen=SCREEN, internet=None, logs_each_frame=False):
        """With an `Internet`, each computer is behind a strict NAT: they meet on its relay.
        `logs_each_frame` lets `roads` follow each click through both programs.
        """
        self.rig, self.screen, self.internet = rig, screen, internet
        self._helpers = rig.bin_dir.parent / "bench"
        self._lan, self._logs = rig.lan, rig.output
        host, app = {}, {}
        if internet:
            host_network, app_network = (internet.add_home(strict=True).network for _ in "ab")
            host["executable"] = rig.bin_dir.parent / "test/relayed-host"
            app["executable"] = rig.bin_dir.parent / "test/relayed-app"
        else:
            host_network, app_network = rig.network, rig.lan.add_computer()
        self._office = rig.desktop("office", host_network, size=screen, window_manager=True)
        # As large as the usual host's screen, so that full screen shows its picture pixel for pixel.
        self._sofa = rig.desktop("sofa", app_network, size=SCREEN, window_manager=True)
        host_log = HOST_LOG_EACH_FRAME if logs_each_frame else HOST_LOG
        self.host = Host(self._office, env={"DORVIK_LOG": host_log}, **host)
        self.app = App(self._sofa, *(["--verbose"] if logs_each_frame else []), **app)
        self._session_start = time.time()
        self.app.pair_by_link(self.host)
        self._picture = self.app.picture_box(screen)
        # (when on the wall clock, ms) of each click that took over `SLOW` times its run's p50.
        self.slow_clicks = []

    def _run_helper(self, desktop, name, *arguments):
        """Returns the JSON that it prints."""
        helper = desktop.start(self._helpers / name, *map(str, arguments), stdout=subprocess.PIPE)
        printed, _ = helper.popen.communicate()
        assert helper.wait() == 0, f"{name} failed:\n{helper.log.tail()}"
        return json.loads(printed)

    def _probe(self, pointer, *task):
        self._sofa.move_pointer(*map(round, pointer))
        place = (*self._picture.centre, self._picture.width)
        return self._run_helper(self._sofa, "bench_probe", *map(round, place), *task)

    @contextmanager
    def full_screen(self):
        """The app's window over the whole of its screen, as F11 makes it."""
        self._sofa.key("F11")
        self.app.wait_until(lambda: self.app.box() == (0, 0, *SCREEN), "full screen")
        self._picture = self.app.picture_box(SCREEN)
        yield
        self._sofa.key("F11")
        self.app.wait_until(lambda: self.app.box() != (0, 0, *SCREEN), "its window again")
        self._picture = self.app.picture_box(SCREEN)

    def floor(self, scene):
        return self._run_helper(self._office, "bench_floor", scene)

    @contextmanager
    def playing(self, scene):
        player = self._office.start(self._helpers / "bench_player", scene, stdout=subprocess.PIPE)
        with player.popen.stdout as output:
            assert output.readline(), f"no scene:\n{player.log.tail()}"
        yield
        player.kill()

    @contextmanager
    def narrowed(self, mbit_per_second):
        """The host's link, with the 100 ms of buffer that a home router might have."""
        network = self._office.network
        network.run("tc", "qdisc", "add", "dev", "eth0", "root", "tbf", "rate",
                    f"{mbit_per_second}mbit", "burst", "16kb", "latency", "100ms")
        yield
        network.run("tc", "qdisc", "del", "dev", "eth0", "root")

    @contextmanager
    def lossy(self, percent):
        """The host's link, losing that share of the packets each way."""
        with links.lossy(self._lan, self._office.network, round(10 * percent)):
            yield

    @contextmanager
    def delayed(self, milliseconds, jitter):
        """The host's link, delaying each way by `milliseconds` give or take `jitter`."""
        with links.delayed(self._lan, self._office.network, milliseconds, jitter, self._logs):
            yield

    @contextmanager
    def dropping_out(self, milliseconds, seconds_apart, seconds):
        """The host's link, silent both ways for `milliseconds` now and then; see `links`."""
        with links.dropping_out(self._office.network, milliseconds, seconds_apart,
                                seconds) as silences:
            yield silences

    @contextmanager
    def two_addresses(self):
        """The host's computer with a second address on its LAN, as cable and Wi-Fi give it.

        The app connects again, to learn both, and once more at the end, to the first alone.
        """
        network = self._office.network
        second = self._lan.attach(network)
        self.app.disconnect()
        self.connect()
        dialled = self.app.log.lines("dialing")[-1]
        assert second in dialled, f"the app did not learn the second address: {dialled}"
        yield
        self.app.disconnect()
        self._lan.detach(network, second)
        self.connect()

    def cutting_in_use(self, seconds):
        """The host's address that carries the stream, cut for good `seconds` from now; see
        `links`.
        """
        return links.cut_in_use(self._office.network, seconds)

    def moving_viewer(self, seconds_apart, seconds):
        """The app's address, as the host sees it, changing now and then; see `links`."""
        return links.moving(self._sofa.network, self._office.network.address, seconds_apart,
                            seconds)

    def _logged(self, text, name, at):
        """The number `name=` of the host's last line with `text` by Unix time `at` in this
        session, by its log. None until it has logged one.
        """
        value = None
        for line in self.host.log.lines(text):
            written = datetime.fromisoformat(line.split()[0]).timestamp()
            if written > at:
                break
            if written >= self._session_start:
                value = float(re.search(rf" {name}=([\d.]+)", line)[1])
        return value

    def target_rate(self, at):
        """The host's target in Mbit/s at Unix time `at`, or None: it logs only changes."""
        kbit_per_second = self._logged(": video rate ", "kbit_s", at)
        return kbit_per_second and kbit_per_second / 1000

    def host_round_trip(self, at):
        """The round trip in ms as the host last logged it by Unix time `at`, or None."""
        return self._logged(": round trip ", "rtt_ms", at)

    def streams_ended(self):
        """How many times the host has given up sending a stream."""
        return len(self.host.log.lines("video send failed"))

    def round_trip(self):
        """Pings from the app's computer to the host's, in ms: min, avg and max.

        Through a relay, the sums of those from each computer to it.
        """
        if not self.internet:
            return links.round_trip(self._sofa.network, self._office.network.address)[:3]
        legs = (links.round_trip(desktop.network, self.internet.relay_address)
                for desktop in (self._office, self._sofa))
        return tuple(map(sum, zip(*legs)))[:3]

    def relayed_during(self, action):
        """Returns the share of the traffic that the relay carried, and what `action()` returns."""
        result = []
        share = self.internet.relayed_share(lambda: result.append(action()))
        return share, result[0]

    def click_for(self, seconds):
        """Returns the milliseconds from each click to its picture, and the frames a second."""
        seen = self.clicks(seconds)
        return seen["delays"], seen["fps"]

    def clicks(self, seconds):
        """What the probe saw: "delays" in ms, "clicked_at" in seconds since the epoch, "fps", and
        the "longest_gap" in ms between pictures.
        """
        x, y = self._picture.centre
        seen = self._probe((x, y + self._picture.height / 4), "clicks", seconds)
        typical = statistics.median(seen["delays"])
        self.slow_clicks += [(when, delay)
                             for when, delay in zip(seen["clicked_at"], seen["delays"])
                             if delay > SLOW * typical]
        return seen

    def roads(self, seen):
        """A `Road` for each click of `clicks()` on a still desktop, where only a click changes
        the screen: its picture is the first grabbed after it. Needs `logs_each_frame`.
        """
        # (grabbed, encoded, bytes, keyframe) in Unix seconds.
        frames = [(_logged_at(line) - numbers["latency_us"] / 1e6, _logged_at(line),
                   numbers["bytes"], "is_keyframe=true" in line)
                  for line in self.host.log.lines("capture_linux: frame ")
                  for numbers in [_numbers(line)]]
        decoded = [(_logged_at(line), _numbers(line)) for line in self.app.log.lines(": decoded ")]
        presented = [_logged_at(line) for line in self.app.log.lines(": presented ")]
        roads = []
        for clicked, delay in zip(seen["clicked_at"], seen["delays"]):
            frame = next((frame for frame in frames if frame[0] > clicked), None)
            if not frame:
                continue
            grabbed, encoded, size, keyframe = frame
            # The same access unit, by its size.
            at, numbers = next(((at, numbers) for at, numbers in decoded
                                if at > encoded and numbers["bytes"] == size), (None, None))
            shown = next((when for when in presented if at and when >= at), None)
            if not shown:
                continue
            decoding, waiting = numbers["decode_us"] / 1e3, numbers["waited_us"] / 1e3
            to_app = (at - encoded) * 1e3 - decoding - waiting
            roads.append(Road(keyframe, (grabbed - clicked) * 1e3, (encoded - grabbed) * 1e3,
                              to_app, waiting, decoding, (shown - at) * 1e3,
                              (clicked - shown) * 1e3 + delay, size / 1e3))
        return roads

    def connect(self):
        """Returns the milliseconds from the click on Connect to the host's picture."""
        self._session_start = time.time()
        delay = self._probe(self.app.see("Connect", role="push button").box.centre, "connect")
        self.app.wait_until_live()
        return delay

    def _usage(self, measure):
        page = 0
        for process in self.app.descendants():
            with suppress(FileNotFoundError, ProcessLookupError):
                page += measure(process)
        return Usage(measure(self.host), measure(self.app), page)

    def megabytes(self):
        return self._usage(lambda process: process.memory_bytes() / 1e6)

    def _bits_sent(self):
        """Through every interface of the host's computer but loopback."""
        lines = Path(f"/proc/{self.host.pid}/net/dev").read_text().splitlines()
        return 8 * sum(int(line.split()[9]) for line in lines if line.strip().startswith("eth"))

    def load_during(self, action):
        """Returns the `Load`, and what `action()` returns."""
        def counters():
            cpu = self._usage(lambda process: process.cpu_seconds())
            return time.monotonic(), self._bits_sent(), *cpu

        before = counters()
        result = action()
        seconds, bits, *cpu = (now - then for now, then in zip(counters(), before))
        return Load(bits / seconds / 1e6, Usage(*(100 * used / seconds for used in cpu))), result
