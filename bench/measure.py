"""Measures the two programs from outside, and prints tables in Markdown. Run by scripts/bench."""

import argparse
import shutil
import time
from contextlib import ExitStack, closing, nullcontext
from datetime import datetime, timezone
from pathlib import Path
from typing import NamedTuple

from rig import Internet, Rig
from stage import LARGE_SCREEN, SCREEN, Stage

# In seconds. The host's rate climbs to its ceiling in less than this.
SETTLING = 8
# The control strip hides after 4 s without a click.
COMING_TO_REST = 6
MEASURING = 20


def percentile(samples, percent):
    """By the rule of base/src/statistics.h."""
    return sorted(samples)[(len(samples) - 1) * percent // 100]


def print_row(*cells):
    print("|", " | ".join(cells), "|", flush=True)


def print_head(title, *columns):
    print(f"\n{title}\n")
    print_row(*columns)
    print("|" + "---|" * len(columns))


def each(usage, digits=0):
    return (f"{figure:.{digits}f}" for figure in usage)


def measure_floors(stage):
    print_head("The floor, p50 in ms", "scene", "convert", "encode", "decode", "back to back")
    floors = {}
    for scene in ("still", "scrolling", "moving"):
        steps = stage.floor(scene)
        print_row(scene, *each(steps.values(), 1))
        floors[scene] = steps["whole"]
    return floors


def measure_clicks(stage, title, floor):
    time.sleep(SETTLING)
    load, (delays, fps) = stage.load_during(lambda: stage.click_for(MEASURING))
    p50, p95 = percentile(delays, 50), percentile(delays, 95)
    third = len(delays) // 3
    drift = percentile(delays[-third:], 50) - percentile(delays[:third], 50)
    print_row(title, f"{p50:.1f} ({p50 / floor:.1f}×)", f"{p95:.1f} ({p95 / floor:.1f}×)",
              f"{drift:+.1f}", f"{fps:.1f}", f"{load.mbit_per_second:.1f}",
              " / ".join(each(load.percent_of_core)), " / ".join(each(stage.megabytes())))


def print_slow_clicks(stage):
    """Each by its time on the wall clock, as the logs of both programs give it."""
    if stage.slow_clicks:
        print("\nSlow clicks:", ", ".join(
            f"{delay:.0f} ms at {datetime.fromtimestamp(when, timezone.utc):%H:%M:%S.%f}"
            for when, delay in stage.slow_clicks), flush=True)
        stage.slow_clicks.clear()


def picture(stage):
    """click to picture in each scene and on a narrow link"""
    with stage.playing("still"):
        floors = measure_floors(stage)
    print_head("Click to picture in ms, and in floors; CPU and memory as host / app / page",
               "scene", "p50", "p95", "drift", "frames/s", "Mbit/s", "% of a core", "MB")
    for scene, floor in floors.items():
        with stage.playing(scene):
            measure_clicks(stage, scene, floor)
    with stage.playing("moving"), stage.narrowed(25):
        measure_clicks(stage, "moving, 25 Mbit/s link", floors["moving"])


def still_road(stage):
    """where a click's time goes on the still desktop, keyframes apart, by both programs' logs"""
    with stage.playing("still"):
        time.sleep(SETTLING)
        roads = stage.roads(stage.clicks(2 * MEASURING))
    groups = {title: group for title, group in (
        ("keyframes", [road for road in roads if road.keyframe]),
        ("other pictures", [road for road in roads if not road.keyframe])) if group}
    print_head("A click on the still desktop, p50 in ms, and p95 in brackets", "step",
               *(f"{title} ({len(group)})" for title, group in groups.items()))
    steps = {"to the host, until it has grabbed": "to_grab",
             "converting and encoding": "encoding", "to the app": "to_app",
             "waiting for the decoder": "waiting_to_decode", "decoding": "decoding",
             "converting and drawing, until presented": "to_presented",
             "until the probe sees it": "to_seen", "in all": "total", "KB": "kilobytes"}

    def figures(group, step):
        spent = [getattr(road, step) for road in group]
        return f"{percentile(spent, 50):.1f} ({percentile(spent, 95):.1f})"

    for title, step in steps.items():
        print_row(title, *(figures(group, step) for group in groups.values()))


def full_screen(stage):
    """moving pictures in the app's default window and in full screen"""
    with stage.playing("still"):
        floor = stage.floor("moving")["whole"]
    print_head("Moving pictures, click to picture in ms and in floors; CPU and memory as host / app / "
               "page", "window", "p50", "p95", "drift", "frames/s", "Mbit/s", "% of a core", "MB")
    with stage.playing("moving"):
        measure_clicks(stage, "default", floor)
        with stage.full_screen():
            measure_clicks(stage, "full screen", floor)


class Link(NamedTuple):
    """A row of `networks`: what happens each way of the host's link."""

    title: str
    # The word that names its rows to `scripts/bench --networks WORD...`.
    group: str
    # Milliseconds, give or take milliseconds.
    delay: tuple = None
    percent_lost: float = 0
    mbit_per_second: int = None
    # Silences of milliseconds, about so many seconds apart.
    dropouts: tuple = None
    # The host has a second address on its LAN, and the one in use is cut for good halfway.
    cut: bool = False
    # The viewer's address, as the host sees it, changes every so many seconds.
    moves: float = None

    @property
    def round_trip(self):
        """As the delay makes it, in ms."""
        return 2 * self.delay[0] if self.delay else 0


def far(round_trip, dropout=None):
    """A row of the far group: a fixed delay each way, and dropouts of `dropout` ms if any."""
    title = f"{round_trip} ms round trip" + \
        (f", {dropout:,} ms dropouts about 3 s apart" if dropout else "")
    return Link(title, "far", delay=(round_trip // 2, 0), dropouts=dropout and (dropout, 3))


CLEAN = Link("clean", "clean")
CUT = Link("two addresses, cable and Wi-Fi on one LAN, the one in use cut for good halfway",
           "cut", cut=True)
MOVING = Link("the viewer's address changing every 3 s", "moving", moves=3)
DROPOUTS = tuple(Link(f"{length:,} ms dropouts, about 3 s apart", "dropouts",
                      dropouts=(length, 3)) for length in (100, 300, 1000))
DISTANT = Link("40 ms round trip, 1 % loss", "distant", delay=(20, 5), percent_lost=1)
DIRECT_LINKS = (
    CLEAN,
    Link("0.2 % loss", "loss", percent_lost=0.2),
    Link("1 % loss", "loss", percent_lost=1),
    Link("25 Mbit/s", "narrow", mbit_per_second=25),
    Link("10 Mbit/s", "narrow", mbit_per_second=10),
    *DROPOUTS,
    MOVING,
    # Connects again before and after, to learn the second address and to forget it.
    CUT,
    # Last, for these connect again, and the session goes on with what it learnt of the long path.
    Link("Wi-Fi: 20 ± 5 ms each way, 0.5 % loss, 30 ms dropouts about 0.5 s apart", "wifi",
         delay=(20, 5), percent_lost=0.5, dropouts=(30, 0.5)),
    DISTANT,
    far(40), far(40, 300), far(40, 1000), far(100, 300),
)
RELAYED_LINKS = (Link("relayed, clean", "relay"),
                 Link("relayed, 1 % loss", "relay", percent_lost=1),
                 Link("relayed, 25 Mbit/s", "relay", mbit_per_second=25))
# With the 3840x2160 host.
LARGE_LINKS = (CLEAN, DROPOUTS[1])
GROUPS = tuple(dict.fromkeys(link.group for link in DIRECT_LINKS + RELAYED_LINKS))
# The figures of the rows of `networks`, by screen and title, for the targets at the end.
FIGURES = {}


def happenings(stage, link):
    """What befalls the row's link while the probe clicks: a context that yields a list, which
    gets the (start, end) of each happening as it begins. The last ends early enough for the probe
    to see what follows.
    """
    if link.dropouts:
        return stage.dropping_out(*link.dropouts, MEASURING - 2)
    if link.cut:
        return stage.cutting_in_use(MEASURING / 2)
    if link.moves:
        return stage.moving_viewer(link.moves, MEASURING - 2)
    return nullcontext([])


def on_link(stage, link):
    """Measures one row, and returns its figures."""
    with ExitStack() as changes:
        if link.delay:
            changes.enter_context(stage.delayed(*link.delay))
            # A session that begins on a long path knows it from the start.
            stage.app.disconnect()
            stage.connect()
        if link.cut:
            changes.enter_context(stage.two_addresses())
        if link.percent_lost:
            changes.enter_context(stage.lossy(link.percent_lost))
        if link.mbit_per_second:
            changes.enter_context(stage.narrowed(link.mbit_per_second))
        time.sleep(SETTLING)
        ping = stage.round_trip()
        ended = stage.streams_ended()
        start = time.time()
        happened = changes.enter_context(happenings(stage, link))

        def measure():
            return stage.load_during(lambda: stage.clicks(MEASURING))

        try:
            relayed, (load, seen) = stage.relayed_during(measure) if stage.internet else \
                (None, measure())
        except AssertionError:
            # A click that had no answer, which is no figure unless the host gave the stream up.
            if stage.streams_ended() == ended:
                raise
            seen = None
        end = time.time()
        # Without happenings, the figures as the probe starts and as it ends.
        first = happened[0][0] if happened else start
        after_each = [finish + 1 for _, finish, *_ in happened] or [end]
        after = happened[-1][1] + 2 if happened else end
        time.sleep(max(0, after - time.time()))
        # Before the session of another row begins.
        rates = stage.target_rate(first), stage.target_rate(after)
        round_trips = stage.host_round_trip(first), [stage.host_round_trip(at) for at in after_each]
    if not seen:
        # So that the rows after it have a picture.
        stage.app.disconnect()
        stage.connect()
        return {"ended": stage.streams_ended() - ended}
    delays = seen["delays"]
    third = len(delays) // 3
    return {"p50": percentile(delays, 50), "p95": percentile(delays, 95),
            "p99": percentile(delays, 99), "gap": seen["longest_gap"],
            "drift": percentile(delays[-third:], 50) - percentile(delays[:third], 50),
            "fps": seen["fps"], "load": load, "ping": ping, "relayed": relayed,
            "happenings": happened, "ended": stage.streams_ended() - ended, "rates": rates,
            "round_trips": round_trips}


def number(figure, digits=1):
    return "?" if figure is None else f"{figure:.{digits}f}"


def happening_notes(link, happened):
    if link.dropouts:
        return [f"{len(happened)} dropouts"]
    if link.moves:
        return [f"{len(happened)} moves"]
    if link.cut:
        return [f"the {'cable' if interface == 'eth0' else 'Wi-Fi'}'s {address} cut"
                for _, _, address, interface in happened] or ["**not cut**"]
    return []


def print_link(link, figures):
    if "p50" not in figures:
        print_row(f"{link.title} (**the host's stream ended**)", *[""] * 11)
        return
    rates = " → ".join(map(number, figures["rates"]))
    before, after_each = figures["round_trips"]
    round_trips = f"{number(before)} → {', '.join(map(number, after_each))}"
    notes = happening_notes(link, figures["happenings"])
    if figures["ended"]:
        notes.append(f"**the host's stream ended {figures['ended']} times**")
    if figures["relayed"] is not None:
        notes.append(f"{100 * figures['relayed']:.0f} % through the relay")
    ping = figures["ping"]
    print_row(link.title + "".join(f" ({note})" for note in notes),
              *each((figures[name] for name in ("p50", "p95", "p99", "gap")), 1),
              f"{figures['drift']:+.1f}", f"{figures['fps']:.1f}",
              f"{figures['load'].mbit_per_second:.1f}", rates, round_trips,
              " / ".join(each(figures["load"].percent_of_core)),
              f"{ping[1]:.1f} ({ping[0]:.1f} to {ping[2]:.1f})")


def play_links(stage, chosen, screen, title="Moving pictures on other links"):
    print_head(f"{title}: click to picture, and the longest wait for a new picture, in ms; the "
               "host's target in Mbit/s before the first dropout and 2 s after the last, and its "
               "round trip in ms before the first and 1 s after each (without dropouts, as the "
               "probe starts and ends; a cut or a move of the viewer counts as a dropout)",
               "link", "p50", "p95", "p99", "longest gap", "drift", "frames/s", "Mbit/s",
               "target", "round trip", "% of a core", "ping under load, avg (min to max)")
    with stage.playing("moving"):
        for link in chosen:
            FIGURES[screen, link.title] = on_link(stage, link)
            print_link(link, FIGURES[screen, link.title])


def networks(stage, groups=GROUPS):
    """moving pictures on lossy, narrow, distant and relayed links and with dropouts, beside the
    clean link"""
    if stage.screen != SCREEN:
        play_links(stage, LARGE_LINKS, "4k")
        return
    play_links(stage, [link for link in DIRECT_LINKS if link.group in ("clean", *groups)], "")
    if "relay" in groups:
        with Rig(stage.rig.bin_dir, stage.rig.output / "relay") as rig, \
                closing(Internet(rig)) as internet:
            relayed = Stage(rig, internet=internet)
            play_links(relayed, RELAYED_LINKS, "",
                       "Through a relay, both computers behind strict NATs, the ping the sum of "
                       "each one's to the relay")
            print_slow_clicks(relayed)


def far_targets(judge, row):
    """Those of the dropouts on far links, where each costs the round trip besides itself."""
    for link in DIRECT_LINKS:
        if link.group != "far" or not link.dropouts or not (figures := row(link.title)):
            continue
        length = link.dropouts[0]
        allowed = length + link.round_trip + 100
        judge(f"{link.title}: a longest gap of at most {allowed:,} ms", f"{figures['gap']:.1f}",
              figures["gap"] <= allowed)
        if length < 1000:
            judge(f"{link.title}: at least 55 frames/s", f"{figures['fps']:.1f}",
                  figures["fps"] >= 55)
        before, after_each = figures["round_trips"]
        if before and after_each and None not in after_each:
            judge(f"{link.title}: 1 s after each dropout, the host's round trip within 1.2 times "
                  "what it was before the first", f"at most {max(after_each):.1f} against "
                  f"{before:.1f}", max(after_each) <= 1.2 * before)


def path_targets(judge, row):
    """Those of the rows in which the path itself changes."""
    if cut := FIGURES.get(("", CUT.title)):
        name = "the route in use cut for good"
        if "p50" in cut:
            judge(f"{name}: a longest gap of at most 300 ms",
                  f"{cut['gap']:.1f}" if cut["happenings"] else "not cut",
                  cut["gap"] <= 300 and bool(cut["happenings"]))
            judge(f"{name}: at least 55 frames/s", f"{cut['fps']:.1f}", cut["fps"] >= 55)
        judge(f"{name}: no stream ended", f"{cut['ended']} ended", not cut["ended"])
    if moving := row(MOVING.title):
        judge(f"{MOVING.title}: no gap over 100 ms", f"{moving['gap']:.1f}", moving["gap"] <= 100)


def print_targets():
    """Whether the rows of `networks` meet their targets. A report: it fails nothing."""
    def judge(target, measured, met):
        print(f"- {target}: {measured}, {'met' if met else '**missed**'}")

    def row(title, screen=""):
        """None if the row has no figures, for it was not measured or its stream ended."""
        figures = FIGURES.get((screen, title))
        return figures if figures and "p50" in figures else None

    print("\nTargets\n")
    clean = row("clean")
    near = [("", link) for link in DIRECT_LINKS if link.group != "far"]
    for screen, link in near + [("4k", LARGE_LINKS[1])]:
        if not link.dropouts or not (figures := row(link.title, screen)):
            continue
        length = link.dropouts[0]
        name = ("Wi-Fi" if link.group == "wifi" else f"{length:,} ms dropouts") + \
            (" at 3840x2160" if screen else "")
        if link.group == "wifi":
            if clean:
                judge(f"{name}: a p95 within the clean link's plus 40 ms",
                      f"{figures['p95']:.1f} against {clean['p95']:.1f}",
                      figures["p95"] <= clean["p95"] + 40)
            judge(f"{name}: at least 55 frames/s", f"{figures['fps']:.1f}", figures["fps"] >= 55)
        elif length < 1000:
            judge(f"{name}: a longest gap of at most {length + 150} ms", f"{figures['gap']:.1f}",
                  figures["gap"] <= length + 150)
            judge(f"{name}: a p99 of at most {2 * length} ms", f"{figures['p99']:.1f}",
                  figures["p99"] <= 2 * length)
        else:
            judge(f"{name}: a longest gap of at most 1,200 ms", f"{figures['gap']:.1f}",
                  figures["gap"] <= 1200)
        before, after = figures["rates"]
        if before and after:
            judge(f"{name}: 2 s after the last dropout, the target at least 80 % of what it was "
                  "before the first", f"{after:.1f} against {before:.1f} Mbit/s",
                  after >= 0.8 * before)

    far_targets(judge, row)
    path_targets(judge, row)

    relayed = [(link, figures) for link in RELAYED_LINKS if (figures := row(link.title))]
    for link, figures in relayed:
        judge(f"{link.title}: at least 55 frames/s", f"{figures['fps']:.1f}", figures["fps"] >= 55)
    if clean and (relayed_clean := row(RELAYED_LINKS[0].title)):
        relay = relayed_clean["ping"][1]
        judge("relayed, clean: a p50 within 10 ms of the direct clean link's plus the relay's "
              "round trip", f"{relayed_clean['p50']:.1f} against {clean['p50']:.1f} + "
              f"{relay:.1f}", relayed_clean["p50"] <= clean["p50"] + relay + 10)

    # Those of the direct rows, where the aims that they met before these rows came.
    def loss_targets(title, base):
        if (figures := row(title)) and base:
            judge(f"{title}: a p95 within 1.5 times that of the clean link beside it",
                  f"{figures['p95']:.1f} against {base['p95']:.1f}",
                  figures["p95"] <= 1.5 * base["p95"])
            judge(f"{title}: no gap of 150 ms", f"{figures['gap']:.1f}", figures["gap"] < 150)

    def narrow_targets(title, times):
        if figures := row(title):
            judge(f"{title}: a p95 within {times} times the p50",
                  f"{figures['p95'] / figures['p50']:.2f} times",
                  figures["p95"] <= times * figures["p50"])

    for title in ("0.2 % loss", "1 % loss"):
        loss_targets(title, clean)
    loss_targets(RELAYED_LINKS[1].title, row(RELAYED_LINKS[0].title))
    narrow_targets("25 Mbit/s", 2)
    narrow_targets(RELAYED_LINKS[2].title, 2)
    narrow_targets("10 Mbit/s", 2.5)
    if (distant := row(DISTANT.title)) and clean:
        allowed = clean["p95"] + 2 * distant["ping"][1]
        judge(f"{DISTANT.title}: a p95 within the clean link's plus two round trips",
              f"{distant['p95']:.1f} against {allowed:.1f}", distant["p95"] <= allowed)
    ended = sum(figures["ended"] for figures in FIGURES.values())
    judge("no stream ends in any row", f"{ended} ended", not ended)
    if clean:
        print(f"- the clean link as it was (p50 within 5 %): {clean['p50']:.1f}, against a run of "
              "the code before, which one run cannot judge")


def idle(stage):
    """the processor time used while nothing changes"""
    def measure(title):
        time.sleep(COMING_TO_REST)
        load, _ = stage.load_during(lambda: time.sleep(MEASURING / 2))
        print_row(title, *each(load.percent_of_core, 1))

    print_head("Nothing changing, in % of a core", "the app shows", "host", "app", "page")
    with stage.playing("still"):
        measure("a still desktop")
        stage.app.disconnect()
        measure("its list of computers")
        stage.connect()


def reconnect(stage, times):
    delays = []
    for _ in range(times):
        stage.app.disconnect()
        delays.append(stage.connect())
    return delays


def connect(stage):
    """Connect to first picture"""
    with stage.playing("still"):
        delays = reconnect(stage, 7)
    print_head("Connect to first picture, in ms", "connections", "p50", "slowest")
    print_row(str(len(delays)), *each((percentile(delays, 50), max(delays))))


def long_video(stage):
    """memory over 10 minutes of video"""
    print_head("Memory while pictures move, in MB", "minutes", "host", "app", "page")
    with stage.playing("moving"):
        for minute in range(1, 11):
            time.sleep(60)
            stage.click_for(1)  # Fails if the picture has stopped.
            print_row(str(minute), *each(stage.megabytes()))


def many_connections(stage):
    """memory over 100 connections"""
    print_head("Memory while connected, in MB", "connections", "host", "app", "page")
    with stage.playing("still"):
        for tens in range(1, 11):
            reconnect(stage, 10)
            print_row(str(10 * tens), *each(stage.megabytes()))


USUAL = (picture, idle, connect)
LONG = (long_video, many_connections)
OTHERS = (still_road, full_screen, networks)


def main():
    runs = {run.__name__.replace("_", "-"): run for run in USUAL + LONG + OTHERS}
    parser = argparse.ArgumentParser(prog="scripts/bench")
    parser.add_argument("--build-dir", type=Path, required=True, help=argparse.SUPPRESS)
    parser.add_argument("--4k", dest="large", action="store_true",
                        help="the same runs again with a 3840x2160 host, after the 1920x1080 one")
    for name, run in runs.items():
        parser.add_argument(f"--{name}", dest="runs", action="append_const", const=run,
                            help=run.__doc__)
    # No `choices`: argparse would refuse an empty list.
    parser.add_argument("groups", nargs="*", metavar="ROWS",
                        help="with --networks, only the clean link and these rows: "
                        + ", ".join(GROUPS))
    options = parser.parse_args()
    if unknown := set(options.groups) - set(GROUPS):
        parser.error(f"no such rows: {', '.join(sorted(unknown))}")
    if options.groups and networks not in (options.runs or ()):
        parser.error("rows are chosen for --networks only")

    logs = options.build_dir / "bench/logs"
    shutil.rmtree(logs, ignore_errors=True)
    screens = {"": {}} | ({"4k": {"screen": LARGE_SCREEN}} if options.large else {})
    for name, setting in screens.items():
        if name:
            print(f"\n## With a {'x'.join(map(str, LARGE_SCREEN))} host")
        with Rig(options.build_dir / "bin", logs / name) as rig:
            logs_each_frame = still_road in (options.runs or ())
            stage = Stage(rig, **setting, logs_each_frame=logs_each_frame)
            for run in options.runs or USUAL:
                if run is networks:
                    networks(stage, options.groups or GROUPS)
                else:
                    run(stage)
                print_slow_clicks(stage)
    if networks in (options.runs or ()):
        print_targets()


if __name__ == "__main__":
    main()
