"""The report page's excerpts are lines of the example's golden report, so they cannot go stale."""
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def text_blocks(page):
    return re.findall(r"^```text\n(.*?)^```$", page, flags=re.S | re.M)


def test_every_excerpt_is_a_run_of_lines_of_the_golden_report():
    with open(os.path.join(ROOT, "docs", "report.md"), encoding="utf-8") as f:
        blocks = text_blocks(f.read())
    with open(os.path.join(ROOT, "tests", "golden", "reports", "example_si222ag2_obs.out"),
              encoding="utf-8") as f:
        report = "\n".join(line.rstrip() for line in f.read().split("\n"))
    assert len(blocks) >= 10
    for block in blocks:
        assert "\n" + block.rstrip("\n") + "\n" in "\n" + report + "\n", block[:200]


def test_every_column_of_the_event_list_is_explained():
    with open(os.path.join(ROOT, "docs", "report.md"), encoding="utf-8") as f:
        page = f.read()
    for label in ("H K L", "F", "phi", "THETA", "Ikorva", "Iaufhe", "p12", "abs*", "FWHM", "BETA", "PSI"):
        assert "| `%s`" % label in page, label
