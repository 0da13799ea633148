"""Goal 8: one call through the session bus on each binding, client and
server as separate programs, every pair in turn within each run."""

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
    ("trovales Aufrufer > Rahmen der Server (AppObject)", ["bench_calls_app", "serve"], "bench_calls_app"),
]
GOAL = 1.2


def microseconds(session: Session, server: list, client: str) -> float:
    command = [str(session.bin / server[0]), *server[1:]]
    with processes.serving(server[0], command, session.env, session.work / "server.log"):
        output = processes.run_checked(client, [str(session.bin / client), "call", str(session.options.calls)],
                                       env=session.env, timeout_s=session.options.timeout)
    try:
        return float(output)
    except ValueError:
        fail(f"{client} nennt keine Zeit: {output!r}")


def goal_calls(session: Session) -> None:
    times = [[] for _ in PAIRS]
    for _ in range(session.runs):
        for i, (_, server, client) in enumerate(PAIRS):
            times[i].append(microseconds(session, server, client))
    floor = tables.median(times[0])
    tables.table_head(f"8 Ein Aufruf über den Sitzungsbus (je {session.options.calls} Mal NewsArtText mit 4 KB "
                      f"und NewsImport mit 4 KB, Median von {session.runs} Läufen)",
                      ["Client > Server", "µs je Aufruf", "zum sd-bus-Paar", "Ziel", "erfüllt"])
    for i, (label, _, _) in enumerate(PAIRS):
        ratio = tables.median(times[i]) / floor
        last = i == len(PAIRS) - 1
        tables.row(label, f"{tables.median(times[i]):.1f}", tables.three(ratio), f"≤ {GOAL}" if last else "",
                   tables.met(ratio, GOAL) if last else "")
