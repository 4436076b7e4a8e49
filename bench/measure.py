"""Measures the two programs from outside, and prints tables in Markdown. Run by scripts/bench."""

import argparse
import shutil
import time
from contextlib import ExitStack
from pathlib import Path

from rig import Rig
from stage import LARGE_SCREEN, Stage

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


def networks(stage):
    """moving pictures on lossy, narrow and distant links, beside the clean link"""
    # Each way of the host's link: (milliseconds give or take jitter) of delay, % lost, Mbit/s.
    links = (("clean", None, 0, None), ("0.2 % loss", None, 0.2, None), ("1 % loss", None, 1, None),
             ("25 Mbit/s", None, 0, 25), ("10 Mbit/s", None, 0, 10),
             ("40 ms round trip, 1 % loss", (20, 5), 1, None))
    print_head("Moving pictures on other links: click to picture, and the longest wait for a new "
               "picture, in ms", "link", "p50", "p95", "longest gap", "drift", "frames/s",
               "Mbit/s", "% of a core", "ping under load, avg (min to max)")
    with stage.playing("moving"):
        for title, delay, loss, rate in links:
            with ExitStack() as link:
                if delay:
                    link.enter_context(stage.delayed(*delay))
                    # A session that begins on a long path knows it from the start.
                    stage.app.disconnect()
                    stage.connect()
                if loss:
                    link.enter_context(stage.lossy(loss))
                if rate:
                    link.enter_context(stage.narrowed(rate))
                time.sleep(SETTLING)
                ping = stage.round_trip()
                load, seen = stage.load_during(lambda: stage.clicks(MEASURING))
            delays = seen["delays"]
            third = len(delays) // 3
            drift = percentile(delays[-third:], 50) - percentile(delays[:third], 50)
            print_row(title, *each((percentile(delays, 50), percentile(delays, 95),
                                    seen["longest_gap"]), 1), f"{drift:+.1f}",
                      f"{seen['fps']:.1f}", f"{load.mbit_per_second:.1f}",
                      " / ".join(each(load.percent_of_core)),
                      f"{ping[1]:.1f} ({ping[0]:.1f} to {ping[2]:.1f})")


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
OTHERS = (full_screen, networks)


def main():
    runs = {run.__name__.replace("_", "-"): run for run in USUAL + LONG + OTHERS}
    parser = argparse.ArgumentParser(prog="scripts/bench")
    parser.add_argument("--build-dir", type=Path, required=True, help=argparse.SUPPRESS)
    parser.add_argument("--4k", dest="large", action="store_true",
                        help="the same runs again with a 3840x2160 host, after the 1920x1080 one")
    for name, run in runs.items():
        parser.add_argument(f"--{name}", dest="runs", action="append_const", const=run,
                            help=run.__doc__)
    options = parser.parse_args()

    logs = options.build_dir / "bench/logs"
    shutil.rmtree(logs, ignore_errors=True)
    screens = {"": {}} | ({"4k": {"screen": LARGE_SCREEN}} if options.large else {})
    for name, setting in screens.items():
        if name:
            print(f"\n## With a {'x'.join(map(str, LARGE_SCREEN))} host")
        with Rig(options.build_dir / "bin", logs / name) as rig:
            stage = Stage(rig, **setting)
            for run in options.runs or USUAL:
                run(stage)


if __name__ == "__main__":
    main()
