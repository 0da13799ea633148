"""Goal 9: the configuration dialog's first "Neu" against the stand-in on
the bus, at two sizes of server: from the click until the group chooser is
shown with every group and painted (bench_first_new, offscreen)."""

from . import processes, tables
from .failure import fail
from .session import Session
from .standin_goals import alternate, remove, walk_name

GOAL_SECONDS = 10.0
GOAL_GROUPS = 100000


def first_new(session: Session, template, groups: int) -> tuple:
    """The seconds of the first and of a second click, on a fresh stand-in."""
    session.fresh(template)
    with session.standin():
        output = processes.run_checked("bench_first_new", [str(session.bin / "bench_first_new"), str(groups)],
                                       env=session.with_env(QT_QPA_PLATFORM="offscreen"),
                                       timeout_s=session.options.timeout)
    try:
        first, second = (float(word) for word in output.split())
    except ValueError:
        fail(f"bench_first_new gibt keine zwei Zeiten aus: {output!r}")
    return first, second


def goal_first_new(session: Session) -> None:
    sizes = session.options.first_new
    # The groups of goal 2's server, without articles.
    templates = [session.template(f"first-new-{groups}", [(walk_name(i), 0, 0) for i in range(groups)], "",
                                  unchanged=True) for groups in sizes]
    times = alternate(session, list(zip(templates, sizes)), lambda item: first_new(session, *item))
    remove(session, templates)
    tables.table_head(f"9 Erstes „Neu“ der Konfiguration über den Bus (offscreen, Median von {session.runs} "
                      "Läufen)",
                      ["Gruppen", "erstes Neu bis zur gezeichneten Auswahl", "zweites Neu (Kataloge gebaut)",
                       "Verhältnis zur kleinen Größe", "Ziel", "erfüllt"])
    firsts = [tables.median([first for first, _ in runs]) for runs in times]
    seconds = [tables.median([second for _, second in runs]) for runs in times]
    for i, groups in enumerate(sizes):
        ratio = tables.three(firsts[i] / firsts[0]) if i else ""
        judged = groups == GOAL_GROUPS
        tables.row(groups, f"{firsts[i]:.3f} s", f"{seconds[i]:.3f} s", ratio,
                   f"≤ {GOAL_SECONDS:.0f} s bei {GOAL_GROUPS} Gruppen" if judged else "",
                   tables.met(firsts[i], GOAL_SECONDS) if judged else "")
