"""One benchmark session: the work folder, a snapshot of the programs, a
private session bus, and the runs of trovale and the bare client on the
stand-in."""

import contextlib
import os
import shutil
from dataclasses import dataclass, field
from pathlib import Path

from . import processes
from .failure import fail
from .processes import Measurement

PROGRAMS = ["trovale", "tessaro-standin", "bench_makestore", "bench_bare", "bench_catalogues", "bench_chooser",
            "tessaro-nntp", "bench_inn", "bench_bare_nntp", "bench_stream_nntp", "bench_calls_sdbus",
            "bench_calls_qt", "bench_calls_app", "bench_first_new"]

# Marks a folder as the benchmarks' own, to be emptied by the next run.
WORK_MARK = ".bench-work"


@dataclass
class Template:
    """A stand-in store and the INI file to start every run from."""
    name: str
    folder: Path
    # A run that imports nothing runs on the template's store itself.
    unchanged: bool = False
    # The copy marks trovale's INI file holds after a run, "target/source"
    # to the number of the last article copied.
    marks: dict = field(default_factory=dict)

    @property
    def calls(self) -> Path:
        return self.folder / "calls"


def plan_text(plan: list) -> bytes:
    """bench_makestore's and bench_inn's plan: group, articles, bytes."""
    return "".join(f"{group}\t{articles}\t{size}\n" for group, articles, size in plan).encode()


class Session(contextlib.ExitStack):
    def __init__(self, options, build: Path):
        super().__init__()
        self.options = options
        self.runs = options.runs
        self.build = build
        self.work = Path(options.work) if options.work else build / "bench-work"
        self.bin = self.work / "bin"
        self.run_folder = self.work / "run"
        self.app = (Path(options.app_folder) / "trovale-bench-app") if options.app_folder else self.run_folder / "app"
        self.env = dict(os.environ)
        self.bus_pid = 0

    def __enter__(self):
        super().__enter__()
        try:
            self.prepare()
        except BaseException:
            self.close()
            raise
        return self

    def prepare(self) -> None:
        self.empty_work()
        self.bin.mkdir(parents=True)
        (self.work / WORK_MARK).touch()
        (self.work / "xdg").mkdir(mode=0o700)
        self.env["XDG_RUNTIME_DIR"] = str(self.work / "xdg")
        self.callback(self.remove_work)
        # A snapshot, so that a build during the run changes nothing measured.
        for program in PROGRAMS:
            shutil.copy(self.build / "bin" / program, self.bin / program)
        address, self.bus_pid = self.enter_context(processes.private_bus(self.env, self.work / "bus.log"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def empty_work(self) -> None:
        """Removes a former work folder, never a folder of anything else."""
        if self.work.exists() and any(self.work.iterdir()) and not (self.work / WORK_MARK).exists():
            fail(f"{self.work} ist kein Arbeitsordner der Benchmarks und nicht leer")
        shutil.rmtree(self.work, ignore_errors=True)

    def remove_work(self) -> None:
        if self.options.app_folder:
            shutil.rmtree(self.app, ignore_errors=True)
        if not self.options.keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def with_env(self, **variables) -> dict:
        return {**self.env, **variables}

    def timed(self, what: str, command: list, env: dict | None = None) -> Measurement:
        return processes.timed(what, [str(part) for part in command], env or self.env, self.work / "run.log",
                               self.options.timeout)

    # ------------------------------------------------------------ templates

    def template(self, name: str, plan: list, ini: str, unchanged: bool = False, marks: dict | None = None):
        """Makes the store of a plan once, and the INI file beside it."""
        folder = self.work / name
        folder.mkdir(parents=True)
        processes.run_checked("bench_makestore", [str(self.bin / "bench_makestore"), str(folder / "store")],
                              input=plan_text(plan))
        (folder / "trovale.ini").write_text(ini)
        return Template(name, folder, unchanged, marks or {})

    def remove_template(self, template: Template) -> None:
        shutil.rmtree(template.folder)

    def fresh(self, template: Template) -> None:
        """A copy of the template to run on. The stand-in replaces every file
        it changes by a rename, so hard links keep the template unchanged;
        the INI file is written in place and is copied."""
        self.clear_run()
        self.run_folder.mkdir(parents=True)
        self.app.mkdir(parents=True, exist_ok=True)
        store = self.run_folder / "store"
        if template.unchanged:
            store.symlink_to(template.folder / "store")
        else:
            shutil.copytree(template.folder / "store", store, symlinks=True, copy_function=os.link)
        shutil.copy(self.bin / "trovale", self.app / "trovale")
        shutil.copy(template.folder / "trovale.ini", self.app / "trovale.ini")
        # The copy's and the last run's file system work is done before the
        # timing starts, not during trovale's syncs of its INI file.
        os.sync()

    def clear_run(self) -> None:
        shutil.rmtree(self.run_folder, ignore_errors=True)
        shutil.rmtree(self.app, ignore_errors=True)

    # ------------------------------------------------------------ runs

    def standin(self, record: Path | None = None):
        env = self.with_env(TESSARO_STANDIN_NO_SYNC="1")
        if record:
            env["TESSARO_STANDIN_RECORD"] = str(record)
        command = [str(self.bin / "tessaro-standin"), "--store", str(self.run_folder / "store"), "serve"]
        return processes.serving("tessaro-standin", command, env, self.work / "server.log")

    def trovale(self) -> Measurement:
        return self.timed("trovale", [self.app / "trovale"], self.with_env(QT_QPA_PLATFORM="offscreen"))

    def trovale_run(self, template: Template, record: Path | None = None) -> Measurement:
        self.fresh(template)
        with self.standin(record):
            measured = self.trovale()
        self.check_marks(template)
        return measured

    def bare_run(self, template: Template, record: Path | None = None, sequential: bool = False) -> Measurement:
        """The bare client replaying the template's calls: with calls in
        flight within trovale's bounds, or each waiting for its answer."""
        self.fresh(template)
        mode = ["--sequential"] if sequential else []
        with self.standin(record):
            return self.timed("bench_bare", [self.bin / "bench_bare", *mode, template.calls])

    def record(self, template: Template) -> bytes:
        """The calls of one trovale run, and proof that the bare client
        replays them exactly, in either mode."""
        self.trovale_run(template, template.calls)
        calls = template.calls.read_bytes()
        for sequential, name in [(False, "calls-bare"), (True, "calls-bare-sequential")]:
            replayed = template.folder / name
            self.bare_run(template, replayed, sequential)
            if replayed.read_bytes() != calls:
                fail(f"Der bare Client hat andere Aufrufe gemacht als trovale ({template.name}): "
                     f"{template.calls} gegen {replayed}")
        return calls

    def check_marks(self, template: Template) -> None:
        """A run must have copied what the template offers: its marks say so."""
        groups = ini_section(self.app / "trovale.ini", "Groups")
        for key, number in template.marks.items():
            if groups.get(key) != str(number):
                fail(f"Nach dem Lauf über {template.name} steht {key}={groups.get(key, '(fehlt)')} "
                     f"statt {number} in trovale.ini")


def ini_section(path: Path, section: str) -> dict:
    values, inside = {}, False
    for line in path.read_text(errors="replace").splitlines():
        if line.startswith("["):
            inside = line.strip() == f"[{section}]"
        elif inside and "=" in line:
            key, value = line.split("=", 1)
            values[key] = value
    return values
