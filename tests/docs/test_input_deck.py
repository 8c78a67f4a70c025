"""The input deck's one source: the window's text and the docs page are made from it."""
import os
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import gen_input_help  # noqa: E402


def test_page_holds_every_program_line_in_order_inside_text_blocks():
    sections = gen_input_help.read_sections()
    page = gen_input_help.page(sections).split("\n")
    shown, inside = [], False
    for line in page:
        if line in ("```text", "```"):
            inside = line == "```text"
        elif inside:
            shown.append(line)
    program = [line for s in sections for line in gen_input_help.trimmed(s.text)]
    assert shown == program
    assert len(gen_input_help.help_lines(sections)) == 394
    # the newer words are explained on the page, apart from the program's text
    notes = "\n".join(line for s in sections for line in s.notes)
    for word in ("`xraylib`", "`incident=I0`", "`dispersion-at=LAMBDA`", "`relative`", "4096"):
        assert word in notes


@pytest.mark.parametrize("text, message", [
    ("x" * 79, "79 characters, more than the 78"),
    ("'" * 40, "40 characters, more than the 38"),
    ("tab\there", "printable ASCII"),
])
def test_lines_the_window_cannot_show_are_refused(tmp_path, text, message):
    source = tmp_path / "deck.txt"
    source.write_text("## One\n|" + text + "\n", encoding="utf-8")
    with pytest.raises(gen_input_help.SourceError, match=message):
        gen_input_help.read_sections(str(source))


def test_check_names_a_stale_generated_file(tmp_path):
    target = tmp_path / "input_help_text.h"
    target.write_text("stale\n", encoding="utf-8")
    assert gen_input_help.check({str(target): "current\n"}) != []
    target.write_text("current\n", encoding="utf-8")
    assert gen_input_help.check({str(target): "current\n"}) == []
