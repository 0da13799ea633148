#!/usr/bin/python3
"""Runs the benchmarks and prints their tables (Markdown).

Every figure is a ratio of two measurements taken side by side in one run,
alternating, so that the machine's drift cancels out; each measurement is
the median of --runs runs, every run starting from a fresh copy of the same
store.

  1 copy:      trovale / bare client (calls in flight), copying ARTICLES
               articles of 4 KB from 50 source groups into 2 targets
               (default 20000); the sequential bare client beside it
  2 walk:      the same over GROUPS groups, 20 targets with 10 patterns
               each, nothing new (default 100000)
  3 marks:     cost per pair at LARGE / at SMALL pairs, one new article
               each, with marks in place and on a first run (2000 20000)
  4 catalogue: BaueKataloge, time(LARGE) / time(SMALL) (10000 100000)
  5 chooser:   chooser filled and shown, time(LARGE) / time(SMALL)
  6 memory:    peak RSS copying LARGE minus SMALL articles of 100 KB
               (200 20000; needs about 4.5 GB of disk)
  7 nntp:      trovale with tessaro-nntp / sequential bare NNTP client on
               a private INN, copying ARTICLES articles of 4 KB from 50
               source groups into 2 targets (default 5000); articles per
               second of both and of the streaming bare client (TAKETHIS),
               trovale's as a share of the streaming client's; CPU time
               per article of trovale, the bridge, dbus-daemon and INN
  8 calls:     µs per call of NewsArtText (answering 4 KB) and NewsImport
               (taking 4 KB), COUNT times each, on sd-bus, QtDBus and
               trovale's own caller and server frame; the last against
               the sd-bus pair (default 20000)
  9 first new: the configuration dialog's first "Neu" on the stand-in
               with SMALL and LARGE groups, from the click until the group
               chooser is painted (10000 100000)

The bare client (bench_bare) replays the calls that the stand-in recorded
during an untimed trovale run, keeping calls in flight within the bounds of
trovale's pass (or, --sequential, each waiting for its answer); a recorded
run of the bare client in either mode must give the same calls. The stand-in runs without syncing to disk
(TESSARO_STANDIN_NO_SYNC), so that the disk does not hide the clients' own
costs. After each run of trovale its copy marks (goals 1, 3, 6) or the
target groups on INN (goal 7, after every client's run) must show every
article copied.

Builds into build-bench/ (RelWithDebInfo) unless --build names a build to
use as it is; works in BUILD/bench-work (or --work DIR), removed at the end
unless --keep.
Runs on a private session bus. Any failure ends the run with a message on
standard error and exit code 1.
"""

import argparse
import datetime
import os
import subprocess
import sys
from pathlib import Path

# The driver's modules beside this file; no bytecode written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

from driver import calls_goal, first_new_goal, nntp_goal, scaling_goals, standin_goals  # noqa: E402
from driver.failure import BenchError, fail  # noqa: E402
from driver.session import PROGRAMS, Session  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent
PACKAGES = ["g++", "cmake", "ninja-build", "pkg-config", "qt6-base-dev", "libbenchmark-dev", "libsystemd-dev",
            "dbus-daemon", "dbus-bin"]

SIZES = {
    "full": dict(copy=20000, walk=100000, marks=(2000, 20000), catalogue=(10000, 100000),
                 chooser=(10000, 100000), memory=(200, 20000), nntp=5000, calls=20000, first_new=(10000, 100000),
                 runs=5),
    "quick": dict(copy=2000, walk=10000, marks=(200, 2000), catalogue=(1000, 10000), chooser=(1000, 10000),
                  memory=(20, 200), nntp=1000, calls=2000, first_new=(1000, 10000), runs=1),
    # Proves that every program runs and every table comes out; no figure
    # taken at these sizes means anything.
    "smoke": dict(copy=200, walk=300, marks=(10, 40), catalogue=(100, 1000), chooser=(100, 1000),
                  memory=(2, 10), nntp=100, calls=100, first_new=(100, 300), runs=1),
}

GOALS = {
    "1": standin_goals.goal_copy,
    "2": standin_goals.goal_walk,
    "3": standin_goals.goal_marks,
    "4": scaling_goals.goal_catalogue,
    "5": scaling_goals.goal_chooser,
    "6": standin_goals.goal_memory,
    "7": nntp_goal.goal_nntp,
    "8": calls_goal.goal_calls,
    "9": first_new_goal.goal_first_new,
}


def size_pair(text: str) -> tuple:
    try:
        small, large = (int(part) for part in text.split())
    except ValueError:
        raise argparse.ArgumentTypeError(f"zwei Zahlen erwartet, nicht {text!r}")
    return small, large


def goal_list(text: str) -> list:
    goals = text.replace(",", " ").split()
    unknown = [goal for goal in goals if goal not in GOALS]
    if not goals:
        raise argparse.ArgumentTypeError("kein Ziel genannt")
    if unknown:
        raise argparse.ArgumentTypeError(f"unbekanntes Ziel: {' '.join(unknown)}")
    return goals


def parse_options(argv: list) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="bench/run.py", description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    profile = parser.add_mutually_exclusive_group()
    profile.add_argument("--quick", dest="profile", action="store_const", const="quick",
                         help="small sizes, one run each")
    profile.add_argument("--smoke", dest="profile", action="store_const", const="smoke",
                         help="tiny sizes, one run each: proves that everything runs")
    parser.add_argument("--runs", type=int)
    parser.add_argument("--goals", type=goal_list, default=list(GOALS), help='e.g. "1 2 7"')
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--copy", type=int, metavar="ARTICLES")
    parser.add_argument("--walk", type=int, metavar="GROUPS")
    for name in ("marks", "catalogue", "chooser", "memory", "first-new"):
        parser.add_argument(f"--{name}", type=size_pair, metavar='"SMALL LARGE"')
    parser.add_argument("--nntp", type=int, metavar="ARTICLES")
    parser.add_argument("--calls", type=int, metavar="COUNT")
    parser.add_argument("--app-folder", metavar="DIR",
                        help="run trovale from DIR/trovale-bench-app with its INI file beside it, the store "
                             "staying in the work folder: on /dev/shm this shows what the disk costs trovale")
    parser.add_argument("--build", metavar="DIR", help="use this build as it is: nothing installed or built")
    parser.add_argument("--work", metavar="DIR", help="the work folder, emptied first (default BUILD/bench-work)")
    parser.add_argument("--timeout", type=float, default=3600, metavar="SECONDS",
                        help="longest time one program may run")
    options = parser.parse_args(argv)
    for name, value in SIZES[options.profile or "full"].items():
        if getattr(options, name) is None:
            setattr(options, name, value)
    if options.runs < 1:
        parser.error("--runs braucht mindestens 1")
    return options


def prepare_build(options: argparse.Namespace) -> Path:
    """The build whose programs run: the given one as it is, or build-bench/
    configured and brought up to date here."""
    if options.build:
        build = Path(options.build).resolve()
    else:
        build = Path(os.environ.get("TROVALE_BENCH_BUILD", ROOT / "build-bench"))
        make_build(build, "7" in options.goals)
    missing = [program for program in PROGRAMS if not (build / "bin" / program).is_file()]
    if missing:
        fail(f"In {build}/bin fehlen {' '.join(missing)} (mit -DTROVALE_BENCH=ON gebaut?)")
    return build


def make_build(build: Path, needs_inn: bool) -> None:
    run_step([ROOT / "scripts/install-packages.sh", *PACKAGES])
    if needs_inn:
        run_step([ROOT / "scripts/install-inn.sh"])
    if not (build / "build.ninja").exists():
        run_step(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                  "-DTROVALE_BENCH=ON"], quiet=True)
    run_step(["ninja", "-C", build, "-j2", *PROGRAMS, "bench_status"], quiet=True)


def run_step(command: list, quiet: bool = False) -> None:
    command = [str(part) for part in command]
    result = subprocess.run(command, stdout=subprocess.PIPE if quiet else sys.stderr, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        output = result.stdout.decode(errors="replace")[-4000:] if quiet else ""
        fail(f"{' '.join(command)} endete mit Status {result.returncode}\n{output}")


def build_type(build: Path) -> str:
    cache = build / "CMakeCache.txt"
    for line in cache.read_text(errors="replace").splitlines() if cache.exists() else []:
        if line.startswith("CMAKE_BUILD_TYPE:"):
            return line.split("=", 1)[1]
    return "?"


def load() -> str:
    return " / ".join(f"{value:.2f}" for value in os.getloadavg())


def main(argv: list) -> int:
    options = parse_options(argv)
    try:
        build = prepare_build(options)
        now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
        print(f"Benchmarks ({now}, {os.cpu_count()} Kerne, Build {build_type(build)}, Last {load()})", flush=True)
        with Session(options, build) as session:
            for goal in options.goals:
                GOALS[goal](session)
                session.clear_run()
        print(f"\nLast am Ende (1, 5, 15 Minuten): {load()}")
    except BenchError as error:
        print(f"bench/run.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
