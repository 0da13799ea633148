"""Goal 7: trovale through the NNTP bridge against the bare NNTP client,
both on one private INN (bench_inn), filled once. Each run copies into
targets of its own, created empty just before it, so every run starts from
the same sources and empty targets."""

import contextlib
import os
import shutil
import subprocess
from typing import Iterator

from . import processes, tables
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
        self.port = greeting.split()[0]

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


def trovale_run(session: Session, inn: PrivateInn, run: int, expected: int) -> float:
    targets = [f"bench.ziel.a.t{run}", f"bench.ziel.b.t{run}"]
    inn.command("groups", *targets)
    app = session.run_folder / "app"
    shutil.rmtree(session.run_folder, ignore_errors=True)
    app.mkdir(parents=True)
    shutil.copy(session.bin / "trovale", app / "trovale")
    (app / "trovale.ini").write_text("[Settings]\n" + "".join(f"{t}=bench.quelle.*\n" for t in targets))
    with bridge(session, inn):
        os.sync()
        measured = session.timed("trovale", [app / "trovale"], session.with_env(QT_QPA_PLATFORM="offscreen"))
    inn.check_copied(targets, expected)
    return measured.seconds


def bare_run(session: Session, inn: PrivateInn, run: int, expected: int, quickack: bool = False) -> float:
    """quickack: the bare client acknowledges every answer at once."""
    kind = "bq" if quickack else "b"
    targets = [f"bench.ziel.a.{kind}{run}", f"bench.ziel.b.{kind}{run}"]
    inn.command("groups", *targets)
    pairs = session.work / "pairs"
    pairs.write_text("".join(f"{target}\t{group}\n" for target in targets for group in sources()))
    env = session.with_env(BENCH_QUICKACK="1") if quickack else session.env
    os.sync()
    measured = session.timed("bench_bare_nntp", [session.bin / "bench_bare_nntp", "127.0.0.1", inn.port, pairs], env)
    inn.check_copied(targets, expected)
    return measured.seconds


def goal_nntp(session: Session) -> None:
    per = session.options.nntp // 100
    if per < 1:
        fail("--nntp braucht mindestens 100 Artikel")
    expected = per * 50
    with private_inn(session, [(group, per, 4096) for group in sources()]) as inn:
        # One untimed run each first: INN's caches and the programs' pages warm.
        trovale_run(session, inn, 0, expected)
        bare_run(session, inn, 0, expected)
        trovale, bare, quick = [], [], []
        for run in range(1, session.runs + 1):
            trovale.append(trovale_run(session, inn, run, expected))
            bare.append(bare_run(session, inn, run, expected))
            quick.append(bare_run(session, inn, run, expected, quickack=True))
    tables.table_head(f"7 NNTP-Brücke auf INN (Median von {session.runs} Läufen)",
                      ["Messung", "Artikel kopiert", "trovale + Brücke", "bare", "Verhältnis", "Median der Laufpaare",
                       "Ziel", "erfüllt"])
    nntp_row(f"{expected} Artikel à 4 KB, 50 Quellgruppen, 2 Ziele", per * 100, trovale, bare)
    # The same bare client acknowledging every answer at once: what waiting
    # for delayed acknowledgements costs both clients.
    nntp_row("dasselbe, bare mit TCP_QUICKACK", per * 100, trovale, quick)


def nntp_row(description: str, copies: int, trovale: list, bare: list) -> None:
    ratio = tables.median(trovale) / tables.median(bare)
    tables.row(description, copies, tables.seconds(tables.median(trovale)), tables.seconds(tables.median(bare)),
               tables.three(ratio), tables.three(tables.pair_median(trovale, bare)), "≤ 1.25", tables.met(ratio, 1.25))
