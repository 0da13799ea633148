"""The one way the driver fails: a message, and the run ends with exit code 1."""

from pathlib import Path
from typing import NoReturn


class BenchError(Exception):
    """A benchmark that cannot go on; its text says why."""


def fail(text: str, log: Path | None = None) -> NoReturn:
    """Raises BenchError with the text, followed by the end of the log."""
    raise BenchError(text + log_tail(log))


def log_tail(log: Path | None, lines: int = 30) -> str:
    if log is None or not log.exists():
        return ""
    tail = log.read_text(errors="replace").splitlines()[-lines:]
    if not tail:
        return ""
    return f"\n--- {log} (Ende) ---\n" + "\n".join(tail)
