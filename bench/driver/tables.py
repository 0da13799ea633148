"""Medians, ratios and the Markdown tables the benchmarks print."""

import statistics
import sys


def table_head(title: str, columns: list) -> None:
    print(f"\n### {title}\n")
    print("| " + " | ".join(columns) + " |")
    print("|" + "|".join("---" for _ in columns) + "|")


def row(*cells) -> None:
    print("| " + " | ".join(str(cell) for cell in cells) + " |")
    sys.stdout.flush()


def median(values: list) -> float:
    return statistics.median(values)


def pair_median(first: list, second: list) -> float:
    """The median of the ratios of each first run to the second run right
    after it: drift between the pairs drops out."""
    return median([a / b for a, b in zip(first, second, strict=True)])


def met(ratio: float, goal: float) -> str:
    return "ja" if ratio <= goal else "nein"


def met_at_least(value: float, goal: float) -> str:
    return "ja" if value >= goal else "nein"


def seconds(value: float) -> str:
    return f"{value:.2f} s"


def kilobytes(value: float) -> str:
    return f"{value:.0f} KB"


def three(value: float) -> str:
    return f"{value:.3f}"


def percent(share: float) -> str:
    return f"{share * 100:.1f} %"
