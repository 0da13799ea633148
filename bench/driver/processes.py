"""Starting, timing and stopping the programs of a benchmark."""

import contextlib
import os
import select
import signal
import subprocess
import threading
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator

from .failure import fail

SERVICE = "Tessaro.App"
START_TIMEOUT_S = 30
STOP_TIMEOUT_S = 30


@dataclass
class Measurement:
    seconds: float  # wall time
    peak_kb: int  # peak resident memory
    cpu_seconds: float = 0.0  # user and system time, all threads and reaped children


def timed(what: str, command: list, env: dict, log: Path, timeout_s: float) -> Measurement:
    """Runs a program to its end; any exit code but 0 fails the benchmark."""
    killed = threading.Event()
    with open(log, "wb") as errors:
        start = time.monotonic()
        process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
        watchdog = threading.Timer(timeout_s, kill, (process.pid, killed))
        watchdog.start()
        try:
            # wait4 rather than Popen.wait: it gives the peak memory too.
            _, status, usage = os.wait4(process.pid, 0)
        finally:
            watchdog.cancel()
        seconds = time.monotonic() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if killed.is_set():
        fail(f"{what} lief länger als {timeout_s:.0f} s und wurde beendet", log)
    if process.returncode != 0:
        fail(f"{what} endete mit {exit_text(process.returncode)}", log)
    return Measurement(seconds, usage.ru_maxrss, usage.ru_utime + usage.ru_stime)


def kill(pid: int, killed: threading.Event) -> None:
    # Not Popen.kill: that may reap the process before wait4 sees it.
    killed.set()
    with contextlib.suppress(ProcessLookupError):
        os.kill(pid, signal.SIGKILL)


def run_checked(what: str, command: list, env: dict | None = None, input: bytes | None = None,
                timeout_s: float | None = None) -> bytes:
    """Runs a helper program and returns its output; it must end with 0."""
    try:
        result = subprocess.run(command, env=env, input=input, capture_output=True, timeout=timeout_s)
    except subprocess.TimeoutExpired:
        fail(f"{what} lief länger als {timeout_s:.0f} s und wurde beendet")
    except OSError as error:
        fail(f"{what} startet nicht: {error}")
    if result.returncode != 0:
        errors = result.stderr.decode(errors="replace").strip()
        fail(f"{what} endete mit {exit_text(result.returncode)}: {errors}")
    return result.stdout


def exit_text(code: int) -> str:
    if code < 0:
        return f"Signal {signal.Signals(-code).name}"
    return f"Status {code}"


def bus_name_has_owner(env: dict, name: str = SERVICE) -> bool:
    answer = run_checked("dbus-send", ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                       "/", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"], env=env)
    return b"boolean true" in answer


def wait_for_bus_name(what: str, process: subprocess.Popen, env: dict, log: Path, owned: bool = True) -> None:
    """Waits until the server owns the service's name on the bus (or, with
    owned False, until nobody owns it any more)."""
    deadline = time.monotonic() + START_TIMEOUT_S
    while bus_name_has_owner(env) != owned:
        if owned and process.poll() is not None:
            fail(f"{what} endete vor dem Start mit {exit_text(process.returncode)}", log)
        if time.monotonic() > deadline:
            fail(f"{what} meldet sich nicht" if owned else f"{SERVICE} bleibt nach dem Ende von {what} belegt", log)
        time.sleep(0.05)


def wait_for_ready_line(what: str, process: subprocess.Popen, ready: int, log: Path) -> None:
    """Waits for the line a server writes to its --ready-fd once it owns
    the name; the pipe ends without it when the server ends first."""
    deadline = time.monotonic() + START_TIMEOUT_S
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([ready], [], [], left)[0]:
            fail(f"{what} meldet sich nicht", log)
        piece = os.read(ready, 64)
        if not piece:
            process.wait()
            fail(f"{what} endete vor dem Start mit {exit_text(process.returncode)}", log)
        line += piece
    if line != b"ready\n":
        fail(f"{what} meldet statt der Bereitschaft {line!r}", log)


def start_server(what: str, command: list, env: dict, log: Path, ready_fd: bool) -> subprocess.Popen:
    with open(log, "wb") as errors:
        if not ready_fd:
            process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=errors)
            wait_for_bus_name(what, process, env, log)
            return process
        ready, ready_write = os.pipe()
        try:
            process = subprocess.Popen([*command, "--ready-fd", str(ready_write)], env=env,
                                       stdout=subprocess.DEVNULL, stderr=errors, pass_fds=(ready_write,))
            # Only the server holds the write end now: the pipe ends with it.
            os.close(ready_write)
            ready_write = -1
            try:
                wait_for_ready_line(what, process, ready, log)
            except BaseException:
                end_quietly(process)
                raise
            return process
        finally:
            os.close(ready)
            if ready_write >= 0:
                os.close(ready_write)


@contextlib.contextmanager
def serving(what: str, command: list, env: dict, log: Path, ready_fd: bool = True) -> Iterator[subprocess.Popen]:
    """A server that owns the service's name for the body of the with
    block: our servers say so on --ready-fd, others (ready_fd False) are
    watched on the bus. It must still run at the end; it is stopped by
    SIGTERM, and the next one starts only when the name is free again."""
    process = start_server(what, command, env, log, ready_fd)
    try:
        yield process
    except BaseException:
        end_quietly(process)
        raise
    if process.poll() is not None:
        fail(f"{what} endete während des Laufs mit {exit_text(process.returncode)}", log)
    process.terminate()
    try:
        code = process.wait(STOP_TIMEOUT_S)
    except subprocess.TimeoutExpired:
        end_quietly(process)
        fail(f"{what} endet nicht auf SIGTERM", log)
    if code not in (0, -signal.SIGTERM):
        fail(f"{what} endete mit {exit_text(code)}", log)
    wait_for_bus_name(what, process, env, log, owned=False)


def end_quietly(process: subprocess.Popen) -> None:
    if process.poll() is None:
        process.kill()
        process.wait()


@contextlib.contextmanager
def private_bus(env: dict, log: Path) -> Iterator[tuple]:
    """A session bus of its own; yields its address and the daemon's process id."""
    with open(log, "wb") as errors:
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                                  stdout=subprocess.PIPE, stderr=errors, text=True)
    try:
        address = daemon.stdout.readline().strip()
        if not address:
            fail(f"dbus-daemon nennt keine Adresse ({exit_text(daemon.wait())})", log)
        yield address, daemon.pid
    finally:
        daemon.terminate()
        daemon.wait()
        daemon.stdout.close()
