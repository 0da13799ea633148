"""Goals 4 and 5: Google Benchmark programs timing two sizes in one process."""

import csv
import io

from . import processes, tables
from .failure import fail
from .session import Session

SCALING_COLUMNS = ["Messung", "{unit}", "Zeit", "{unit}", "Zeit", "Verhältnis", "Ziel", "erfüllt"]
MILLISECONDS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def median_ms(report: str, size: int) -> float:
    """One size's median from Google Benchmark's CSV: its "_median" row, or
    its only row when there was one repetition."""
    start = report.find("name,")
    if start < 0:
        fail(f"Kein CSV-Bericht von Google Benchmark:\n{report}")
    for line in csv.DictReader(io.StringIO(report[start:])):
        size_part = line["name"].split("/", 1)[-1]
        if size_part in (f"{size}_median", str(size)):
            return float(line["real_time"]) * MILLISECONDS[line["time_unit"]]
    fail(f"Google Benchmark nennt keine Zeit für {size}:\n{report}")


def scaling(session: Session, program: str, sizes: tuple, description: str, goal: float, env=None) -> None:
    """The program times both sizes, interleaved; prints a row."""
    small, large = sizes
    report = processes.run_checked(program, [
        str(session.bin / program), "--sizes", f"{small},{large}", f"--benchmark_repetitions={session.runs}",
        "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
        "--benchmark_format=csv"], env=env or session.env, timeout_s=session.options.timeout).decode()
    time_small, time_large = median_ms(report, small), median_ms(report, large)
    ratio = time_large / time_small
    tables.row(description, small, f"{time_small:.2f} ms", large, f"{time_large:.2f} ms", tables.three(ratio),
               f"≤ {goal}", tables.met(ratio, goal))


def columns(unit: str) -> list:
    return [column.format(unit=unit) for column in SCALING_COLUMNS]


def goal_catalogue(session: Session) -> None:
    tables.table_head(f"4 Kataloge (Median von {session.runs} Wiederholungen)", columns("Gruppen"))
    scaling(session, "bench_catalogues", session.options.catalogue, "BaueKataloge", 12)


def goal_chooser(session: Session) -> None:
    tables.table_head(f"5 Gruppenauswahl (offscreen, Median von {session.runs} Wiederholungen)", columns("Namen"))
    scaling(session, "bench_chooser", session.options.chooser, "füllen und zeigen", 12,
            session.with_env(QT_QPA_PLATFORM="offscreen"))
