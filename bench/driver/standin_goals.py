"""Goals 1, 2, 3 and 6: trovale on the stand-in."""

from . import tables
from .failure import fail
from .session import Session, Template

VERSUS_COLUMNS = ["Messung", "Busaufrufe", "trovale", "bare im Flug", "Verhältnis", "Median der Laufpaare",
                  "bare sequentiell", "trovale / sequentiell", "Ziel", "erfüllt"]


def versus(session: Session, template: Template, description: str, goal: float, imports: int) -> None:
    """trovale against the bare client with calls in flight (the goal) and
    the sequential one, on one template, in turns; a row."""
    calls = session.record(template)
    recorded = sum(1 for line in calls.splitlines() if line.split(b"\t")[0] == b"NewsImport")
    if recorded != imports:
        fail(f"Der Lauf über {template.name} importiert {recorded} statt {imports} Artikel")
    trovale, bare, sequential = [], [], []
    for _ in range(session.runs):
        trovale.append(session.trovale_run(template).seconds)
        bare.append(session.bare_run(template).seconds)
        sequential.append(session.bare_run(template, sequential=True).seconds)
    ratio = tables.median(trovale) / tables.median(bare)
    tables.row(description, calls.count(b"\n"), tables.seconds(tables.median(trovale)),
               tables.seconds(tables.median(bare)), tables.three(ratio),
               tables.three(tables.pair_median(trovale, bare)), tables.seconds(tables.median(sequential)),
               tables.three(tables.median(trovale) / tables.median(sequential)), f"≤ {goal:.2f}",
               tables.met(ratio, goal))


def sources(count: int = 50) -> list:
    return [f"bench.quelle.{number:02d}" for number in range(1, count + 1)]


def goal_copy(session: Session) -> None:
    per = session.options.copy // 100
    if per < 1:
        fail("--copy braucht mindestens 100 Artikel")
    plan = [(group, per, 4096) for group in sources()] + [("bench.ziel.a", 0, 0), ("bench.ziel.b", 0, 0)]
    ini = "[Settings]\nbench.ziel.a=bench.quelle.*\nbench.ziel.b=bench.quelle.*\n"
    marks = {f"bench.ziel.{target}/{group}": per for target in "ab" for group in sources()}
    template = session.template("copy", plan, ini, marks=marks)
    tables.table_head(f"1 Programmaufwand beim Kopieren (Median von {session.runs} Läufen)", VERSUS_COLUMNS)
    versus(session, template, f"{per * 100} Artikel à 4 KB, 50 Quellgruppen, 2 Ziele", 1.10, imports=per * 100)


def walk_group(i: int) -> tuple:
    """Groups h<a>.t<b>.g<i>: 100 top hierarchies of 50 each, 5100 prefixes."""
    return i % 100, i // 100 % 50


def walk_name(i: int) -> str:
    a, b = walk_group(i)
    return f"h{a}.t{b}.g{i}"


def goal_walk(session: Session) -> None:
    """Target k takes 9 hierarchies h<k>.t<0..8>.* and leaves one group out;
    the groups it takes hold one article, already copied."""
    groups = session.options.walk
    plan, marks = [], []
    for i in range(groups):
        a, b = walk_group(i)
        taken = a < 20 and b < 9
        plan.append((walk_name(i), 1 if taken else 0, 1024))
        if taken and i != a:
            marks.append(f"ziel.{a:02d}/h{a}.t{b}.g{i}=1")
    # A pass names a source that hits no group and ends with exit code 1:
    # a small server gets only the hierarchies it has.
    targets = [f"ziel.{k:02d}=" + "".join(f"h{k}.t{j}.*," for j in range(9) if k + 100 * j < groups)
               + f";h{k}.t0.g{k}" for k in range(min(20, groups))]
    ini = "\n".join(["[Settings]", *targets, "[Groups]", *marks]) + "\n"
    template = session.template("walk", plan, ini, unchanged=True)
    tables.table_head(f"2 Gang über einen großen Server (Median von {session.runs} Läufen)", VERSUS_COLUMNS)
    versus(session, template, f"{groups} Gruppen, 20 Ziele à 10 Muster, nichts Neues", 1.10, imports=0)


def marks_template(session: Session, pairs: int, steady: bool) -> Template:
    """Source groups m.q<i/100>.g<i> into one target. Steady: two articles
    each, the first one copied; otherwise one article each, no marks yet."""
    groups = [f"m.q{i // 100}.g{i}" for i in range(pairs)]
    plan = [(group, 2 if steady else 1, 2048) for group in groups] + [("ziel.marken", 0, 0)]
    lines = ["[Settings]", "ziel.marken=m.*"]
    if steady:
        lines += ["[Groups]"] + [f"ziel.marken/{group}=1" for group in groups]
    marks = {f"ziel.marken/{group}": 2 if steady else 1 for group in groups}
    name = f"marks-{'steady' if steady else 'first'}-{pairs}"
    return session.template(name, plan, "\n".join(lines) + "\n", marks=marks)


def goal_marks(session: Session) -> None:
    small, large = session.options.marks
    tables.table_head(f"3 Kopiermarken (Median von {session.runs} Läufen, je Paar ein neuer Artikel)",
                      ["Lesart", "Paare", "Zeit", "je Paar", "Verhältnis je Paar", "Ziel", "erfüllt"])
    for steady, label in [(True, "(a) Marken vorhanden"), (False, "(b) erster Lauf, keine Marken")]:
        templates = [marks_template(session, small, steady), marks_template(session, large, steady)]
        times = alternate(session, templates, lambda template: session.trovale_run(template).seconds)
        per_pair = [tables.median(times[i]) * 1e6 / pairs for i, pairs in enumerate((small, large))]
        ratio = per_pair[1] / per_pair[0]
        tables.row(label, small, tables.seconds(tables.median(times[0])), f"{per_pair[0]:.0f} µs", "", "", "")
        tables.row(label, large, tables.seconds(tables.median(times[1])), f"{per_pair[1]:.0f} µs",
                   tables.three(ratio), "≤ 1.5", tables.met(ratio, 1.5))
        remove(session, templates)


def alternate(session: Session, templates: list, measure) -> list:
    """The measurements of each template, taken in turns."""
    values = [[] for _ in templates]
    for _ in range(session.runs):
        for i, template in enumerate(templates):
            values[i].append(measure(template))
    return values


def remove(session: Session, templates: list) -> None:
    session.clear_run()
    for template in templates:
        session.remove_template(template)


def goal_memory(session: Session) -> None:
    small, large = session.options.memory
    templates = [session.template(f"memory-{n}", [("mem.quelle", n, 102400), ("mem.ziel", 0, 0)],
                                  "[Settings]\nmem.ziel=mem.quelle\n", marks={"mem.ziel/mem.quelle": n})
                 for n in (small, large)]
    peaks = alternate(session, templates, lambda template: session.trovale_run(template).peak_kb)
    remove(session, templates)
    peak_small, peak_large = tables.median(peaks[0]), tables.median(peaks[1])
    difference = int(peak_large) - int(peak_small)
    tables.table_head(f"6 Speicher (höchster Bedarf, Median von {session.runs} Läufen)",
                      ["Artikel à 100 KB", "max. RSS", "Artikel à 100 KB", "max. RSS", "Unterschied", "Ziel",
                       "erfüllt"])
    tables.row(small, tables.kilobytes(peak_small), large, tables.kilobytes(peak_large), f"{difference} KB",
               "≤ 1024 KB", tables.met(difference, 1024))
