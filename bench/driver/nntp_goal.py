"""Goal 7: trovale through the NNTP bridge against the bare NNTP clients,
all on one private INN (bench_inn), filled once. Each run copies into
targets of its own, created empty just before it, so every run starts from
the same sources and empty targets. Beside the times, the CPU time each
process spent on a run shows where a copy's work goes."""

import contextlib
import os
import shutil
import subprocess
from dataclasses import dataclass
from typing import Iterator

from . import cpu, processes, tables
from .failure import fail
from .session import Session, plan_text
from .standin_goals import sources

STOP_TIMEOUT_S = 120


class PrivateInn:
    """bench_inn: answers "ok ..." or "error: ..." to one command a line;
    at the end of its input it shuts INN down and removes its folder."""

    def __init__(self, process: subprocess.Popen, log):
        self.process = process
        self.log = log
        greeting = process.stdout.readline()
        if not greeting:
            fail(f"bench_inn startet nicht ({processes.exit_text(process.wait())})", log)
        words = greeting.split()
        self.port = words[0]
        # innd and its readers, for their CPU time.
        self.group = int(words[-1])

    def command(self, *words: str) -> str:
        self.process.stdin.write(" ".join(words) + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().rstrip("\n")
        if not answer:
            fail(f"bench_inn endete mit {processes.exit_text(self.process.wait())}", self.log)
        if answer.split(" ", 1)[0] != "ok":
            fail(f"bench_inn: {answer}", self.log)
        return answer[2:].strip()

    def check_copied(self, targets: list, expected: int) -> None:
        """Both clients must have stored every article in both targets."""
        for target in targets:
            count = int(self.command("count", target))
            if count != expected:
                fail(f"{target} hält {count} statt {expected} Artikel")

    def stop(self) -> None:
        self.process.stdin.close()
        try:
            code = self.process.wait(STOP_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            processes.end_quietly(self.process)
            fail("bench_inn endet nicht", self.log)
        if code != 0:
            fail(f"bench_inn endete mit {processes.exit_text(code)}", self.log)


@contextlib.contextmanager
def private_inn(session: Session, plan: list) -> Iterator[PrivateInn]:
    plan_path = session.work / "nntp-plan"
    plan_path.write_bytes(plan_text(plan))
    log = session.work / "inn.log"
    with open(log, "wb") as errors:
        process = subprocess.Popen([str(session.bin / "bench_inn"), str(plan_path)], env=session.env, text=True,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=errors)
    try:
        inn = PrivateInn(process, log)
        yield inn
    except BaseException:
        processes.end_quietly(process)
        raise
    inn.stop()


def bridge(session: Session, inn: PrivateInn):
    config = session.work / "bridge.conf"
    config.write_text(f"host = 127.0.0.1\nport = {inn.port}\n")
    command = [str(session.bin / "tessaro-nntp"), "--config", str(config), "serve"]
    return processes.serving("tessaro-nntp", command, session.env, session.work / "server.log")


@dataclass
class Run:
    seconds: float
    # CPU seconds of the run: "client" (trovale or the bare client), and
    # beside it "bridge", "bus" and "inn", as far as they take part.
    cpu: dict


def trovale_run(session: Session, inn: PrivateInn, run: int, expected: int) -> Run:
    targets = [f"bench.ziel.a.t{run}", f"bench.ziel.b.t{run}"]
    inn.command("groups", *targets)
    app = session.run_folder / "app"
    shutil.rmtree(session.run_folder, ignore_errors=True)
    app.mkdir(parents=True)
    shutil.copy(session.bin / "trovale", app / "trovale")
    (app / "trovale.ini").write_text("[Settings]\n" + "".join(f"{t}=bench.quelle.*\n" for t in targets))
    with bridge(session, inn) as server:
        os.sync()
        cpu_of = {"bridge": lambda: cpu.process_seconds(server.pid),
                   "bus": lambda: cpu.process_seconds(session.bus_pid),
                   "inn": lambda: cpu.group_seconds(inn.group)}
        before = cpu.Snapshot(cpu_of)
        measured = session.timed("trovale", [app / "trovale"], session.with_env(QT_QPA_PLATFORM="offscreen"))
        used = cpu.Snapshot(cpu_of).since(before)
    inn.check_copied(targets, expected)
    return Run(measured.seconds, {"client": measured.cpu_seconds, **used})


BARE_CLIENTS = {
    # kind: program and its environment
    "plain": ("bench_bare_nntp", {}),
    "quick": ("bench_bare_nntp", {"BENCH_QUICKACK": "1"}),
    "stream": ("bench_stream_nntp", {}),
}


def bare_run(session: Session, inn: PrivateInn, run: int, expected: int, kind: str) -> Run:
    """One of the bare clients, into targets of its own."""
    program, variables = BARE_CLIENTS[kind]
    targets = [f"bench.ziel.a.{kind}{run}", f"bench.ziel.b.{kind}{run}"]
    inn.command("groups", *targets)
    pairs = session.work / "pairs"
    pairs.write_text("".join(f"{target}\t{group}\n" for target in targets for group in sources()))
    os.sync()
    cpu_of = {"inn": lambda: cpu.group_seconds(inn.group)}
    before = cpu.Snapshot(cpu_of)
    measured = session.timed(program, [session.bin / program, "127.0.0.1", inn.port, pairs],
                             session.with_env(**variables))
    used = cpu.Snapshot(cpu_of).since(before)
    inn.check_copied(targets, expected)
    return Run(measured.seconds, {"client": measured.cpu_seconds, **used})


def goal_nntp(session: Session) -> None:
    per = session.options.nntp // 100
    if per < 1:
        fail("--nntp braucht mindestens 100 Artikel")
    expected = per * 50
    copies = per * 100
    with private_inn(session, [(group, per, 4096) for group in sources()]) as inn:
        # One untimed run each first: INN's caches and the programs' pages warm.
        trovale_run(session, inn, 0, expected)
        for kind in BARE_CLIENTS:
            bare_run(session, inn, 0, expected, kind)
        trovale = []
        bare = {kind: [] for kind in BARE_CLIENTS}
        for run in range(1, session.runs + 1):
            trovale.append(trovale_run(session, inn, run, expected))
            for kind in BARE_CLIENTS:
                bare[kind].append(bare_run(session, inn, run, expected, kind))
    times = {kind: [run.seconds for run in runs] for kind, runs in bare.items()}
    trovale_times = [run.seconds for run in trovale]
    tables.table_head(f"7 NNTP-Brücke auf INN (Median von {session.runs} Läufen)",
                      ["Messung", "Artikel kopiert", "trovale + Brücke", "bare", "Verhältnis", "Median der Laufpaare",
                       "Ziel", "erfüllt"])
    description = f"{expected} Artikel à 4 KB, 50 Quellgruppen, 2 Ziele"
    # The sequential client that acknowledges every answer at once: no
    # more time than it takes. The one with plain sockets shows what
    # waiting for delayed acknowledgements costs.
    nntp_row(description + ", bare sequentiell mit TCP_QUICKACK", copies, trovale_times, times["quick"], goal=True)
    nntp_row("dasselbe, bare sequentiell mit einfachen Sockets", copies, trovale_times, times["plain"], goal=False)
    rates_table(copies, trovale_times, times["quick"], times["stream"])
    cpu_table(copies, trovale, bare)


def nntp_row(description: str, copies: int, trovale: list, bare: list, goal: bool) -> None:
    ratio = tables.median(trovale) / tables.median(bare)
    tables.row(description, copies, tables.seconds(tables.median(trovale)), tables.seconds(tables.median(bare)),
               tables.three(ratio), tables.three(tables.pair_median(trovale, bare)),
               "≤ 1.00" if goal else "", tables.met(ratio, 1.0) if goal else "")


# trovale + bridge against what the server takes from the streaming client.
STREAMING_SHARE = 0.60


def rates_table(copies: int, trovale: list, sequential: list, streaming: list) -> None:
    """Articles per second of each, and trovale's as a share of what the
    server takes from the streaming client."""
    tables.table_head("7 Artikel je Sekunde (Median der Zeiten)",
                      ["Artikel kopiert", "trovale + Brücke", "bare sequentiell (TCP_QUICKACK)", "bare streamend",
                       "trovale / streamend", "Median der Laufpaare", "Ziel", "erfüllt"])
    rates = [copies / tables.median(times) for times in (trovale, sequential, streaming)]
    share = rates[0] / rates[2]
    tables.row(copies, *(f"{rate:.0f}/s" for rate in rates), tables.percent(share),
               tables.percent(tables.pair_median(streaming, trovale)), f"≥ {tables.percent(STREAMING_SHARE)}",
               tables.met_at_least(share, STREAMING_SHARE))


CPU_SOURCES = ["client", "bridge", "bus", "inn"]
CPU_ROWS = [("trovale + Brücke (Client: trovale)", None), ("bare sequentiell (TCP_QUICKACK)", "quick"),
            ("bare sequentiell (einfache Sockets)", "plain"), ("bare streamend", "stream")]


def cpu_table(copies: int, trovale: list, bare: dict) -> None:
    """The CPU time per copied article of each process of a run, median of
    the runs, beside the wall time per article: what is left to gain, and
    where."""
    tables.table_head("7 CPU-Zeit je kopiertem Artikel (Median der Läufe, /proc und getrusage)",
                      ["Lauf", "Client", "tessaro-nntp", "dbus-daemon", "INN (innd, nnrpd)", "zusammen",
                       "Wandzeit je Artikel"])
    for label, kind in CPU_ROWS:
        runs = trovale if kind is None else bare[kind]
        cells = []
        for source in CPU_SOURCES:
            values = [run.cpu[source] for run in runs if source in run.cpu]
            cells.append(per_article(tables.median(values), copies) if values else "–")
        total = tables.median([sum(run.cpu.values()) for run in runs])
        wall = tables.median([run.seconds for run in runs])
        tables.row(label, *cells, per_article(total, copies), per_article(wall, copies))


def per_article(seconds: float, copies: int) -> str:
    return f"{seconds * 1e6 / copies:.0f} µs"
