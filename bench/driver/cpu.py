"""CPU time of the processes beside a measured program (the bridge, the
bus daemon, INN), read from /proc before and after it runs. The kernel
counts in clock ticks (10 ms on Linux), so a figure per article is only as
fine as a tick divided by the articles of a run."""

import os
from pathlib import Path

TICK_S = 1 / os.sysconf("SC_CLK_TCK")


def stat_fields(pid: int) -> list | None:
    """The fields of /proc/PID/stat after the command's name (state first);
    None when the process is gone."""
    try:
        text = Path(f"/proc/{pid}/stat").read_text()
    except (FileNotFoundError, ProcessLookupError):
        return None
    return text[text.rindex(")") + 2:].split()


def used_seconds(fields: list) -> float:
    """User and system time of all threads, and of the children it has
    reaped (INN's readers when their connection ends)."""
    utime, stime, cutime, cstime = (int(value) for value in fields[11:15])
    return (utime + stime + cutime + cstime) * TICK_S


def process_seconds(pid: int) -> float:
    fields = stat_fields(pid)
    return used_seconds(fields) if fields else 0.0


def group_seconds(group: int) -> float:
    """Every process of a process group: innd and the nnrpd it started."""
    total = 0.0
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            fields = stat_fields(int(entry.name))
            if fields and int(fields[2]) == group:
                total += used_seconds(fields)
    return total


class Snapshot:
    """The CPU seconds of named sources at one moment; `since` gives what
    each used from an earlier snapshot to this one."""

    def __init__(self, sources: dict):
        self.seconds = {name: read() for name, read in sources.items()}

    def since(self, earlier: "Snapshot") -> dict:
        return {name: value - earlier.seconds[name] for name, value in self.seconds.items()}
