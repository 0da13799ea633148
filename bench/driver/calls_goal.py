"""Goal 8: one call through the session bus on each binding, client and
server as separate programs, every pair in turn within each run."""

from dataclasses import dataclass
from pathlib import Path

from . import processes, tables
from .failure import fail
from .session import Session

# Label, server program and arguments, client program.
PAIRS = [
    ("sd-bus > sd-bus (libsystemd)", ["bench_calls_sdbus", "serve"], "bench_calls_sdbus"),
    ("QtDBus > QtDBus, Antwort im Hauptthread", ["bench_calls_qt", "serve"], "bench_calls_qt"),
    ("QtDBus > QtDBus, Antwort im Thread, der den Bus liest", ["bench_calls_qt", "serve", "--bus-thread"],
     "bench_calls_qt"),
    ("sd-bus > QtDBus, Antwort im Thread, der den Bus liest", ["bench_calls_qt", "serve", "--bus-thread"],
     "bench_calls_sdbus"),
    ("sd-bus > Rahmen der Server (AppObject)", ["bench_calls_app", "serve"], "bench_calls_sdbus"),
    # The NNTP bridge's frame: each caller's calls handed to a thread of its own.
    ("sd-bus > Rahmen der Brücke (CallerSessions)", ["bench_calls_app", "serve", "--sessions"], "bench_calls_sdbus"),
    ("trovales Aufrufer > Rahmen der Server (AppObject)", ["bench_calls_app", "serve"], "bench_calls_app"),
]
GOAL = 1.2


@dataclass
class CallCost:
    microseconds: float
    client_switches: float  # voluntary context switches per call
    server_switches: float


def voluntary_switches(pid: int) -> int:
    """Of all the process's threads so far."""
    total = 0
    for status in Path(f"/proc/{pid}/task").glob("*/status"):
        for line in status.read_text().splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                total += int(line.split()[1])
    return total


def call_cost(session: Session, server: list, client: str) -> CallCost:
    command = [str(session.bin / server[0]), *server[1:]]
    calls = session.options.calls
    # The call benchmark's own servers have no --ready-fd: they are watched on the bus.
    with processes.serving(server[0], command, session.env, session.work / "server.log",
                           ready_fd=False) as process:
        before = voluntary_switches(process.pid)
        output = processes.run_checked(client, [str(session.bin / client), "call", str(calls)],
                                       env=session.env, timeout_s=session.options.timeout)
        server_switches = (voluntary_switches(process.pid) - before) / (2 * calls)
    try:
        microseconds, client_switches = (float(word) for word in output.split())
    except ValueError:
        fail(f"{client} nennt nicht Zeit und Wechsel je Aufruf: {output!r}")
    return CallCost(microseconds, client_switches, server_switches)


def goal_calls(session: Session) -> None:
    costs = [[] for _ in PAIRS]
    for _ in range(session.runs):
        for i, (_, server, client) in enumerate(PAIRS):
            costs[i].append(call_cost(session, server, client))
    floor = tables.median([cost.microseconds for cost in costs[0]])
    tables.table_head(f"8 Ein Aufruf über den Sitzungsbus (je {session.options.calls} Mal NewsArtText mit 4 KB "
                      f"und NewsImport mit 4 KB, Median von {session.runs} Läufen)",
                      ["Client > Server", "µs je Aufruf", "zum sd-bus-Paar", "Ziel", "erfüllt",
                       "freiwillige Wechsel je Aufruf (Client, Server)"])
    for i, (label, _, _) in enumerate(PAIRS):
        median = tables.median([cost.microseconds for cost in costs[i]])
        ratio = median / floor
        last = i == len(PAIRS) - 1
        switches = (f"{tables.median([cost.client_switches for cost in costs[i]]):.1f}, "
                    f"{tables.median([cost.server_switches for cost in costs[i]]):.1f}")
        tables.row(label, f"{median:.1f}", tables.three(ratio), f"≤ {GOAL}" if last else "",
                   tables.met(ratio, GOAL) if last else "", switches)
