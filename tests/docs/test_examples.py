"""The examples of the docs pages, executed: they cannot go stale.

Every fenced block of docs/*.md is run in a fresh folder holding a copy of examples/:
- a `console` block: each `$ COMMAND` line runs in bash (`korva` is the program under test);
  the lines after it, up to the next `$` line, are its standard output, compared exactly
  (trailing blanks aside), and the command must exit with 0;
- a `pycon` or `python` block with `>>>` prompts: a doctest, run with the page's earlier
  blocks' names (one namespace per page).
The program comes from KORVA_CLI, the module from PYTHONPATH (both set by the CTest
docs_examples); by hand they default to build/korva and build/python.
"""
import doctest
import glob
import os
import re
import shutil
import subprocess
import sys

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PAGES = sorted(glob.glob(os.path.join(ROOT, "docs", "*.md")))
FENCE = re.compile(r"^```(\w+)\n(.*?)^```$", re.S | re.M)


def blocks(page, kinds):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    found = []
    for m in FENCE.finditer(text):
        if m.group(1) in kinds:
            found.append((text.count("\n", 0, m.start()) + 2, m.group(2)))
    return found


def console_steps(body):
    """(command, expected output lines) of a console block."""
    steps = []
    for line in body.rstrip("\n").split("\n"):
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line.rstrip())
        elif line.strip():
            raise AssertionError("output before the first '$ ' line: %r" % line)
    return steps


def has_examples(page):
    return any(">>>" in body for _, body in blocks(page, ("pycon", "python"))) or blocks(page, ("console",))


@pytest.fixture
def examples_folder(tmp_path, monkeypatch):
    """A folder holding a copy of examples/, the current folder while the examples run."""
    shutil.copytree(os.path.join(ROOT, "examples"), str(tmp_path / "examples"), symlinks=True)
    program = os.environ.get("KORVA_CLI", os.path.join(ROOT, "build", "korva"))
    if not os.path.exists(program):
        pytest.skip("the program is not built: " + program)
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    os.symlink(program, str(bin_dir / "korva"))
    monkeypatch.setenv("PATH", str(bin_dir) + os.pathsep + os.environ.get("PATH", ""))
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.chdir(tmp_path)
    return tmp_path


@pytest.mark.parametrize("page", [p for p in PAGES if has_examples(p)], ids=os.path.basename)
def test_page_examples(page, examples_folder):
    name = os.path.relpath(page, ROOT)
    for line, body in blocks(page, ("console",)):
        for command, expected in console_steps(body):
            done = subprocess.run(["bash", "-c", command], capture_output=True, text=True, timeout=60)
            where = "%s:%d: $ %s" % (name, line, command)
            assert done.returncode == 0, where + "\n" + done.stderr
            shown = [out.rstrip() for out in done.stdout.rstrip("\n").split("\n")] if done.stdout else []
            assert shown == expected, where
    python_blocks = [(line, body) for line, body in blocks(page, ("pycon", "python")) if ">>>" in body]
    if not python_blocks:
        return
    if "PYTHONPATH" not in os.environ:
        sys.path.insert(0, os.path.join(ROOT, "build", "python"))
    globs = {"__name__": "__docs__"}
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS | doctest.NORMALIZE_WHITESPACE)
    parser = doctest.DocTestParser()
    for line, body in python_blocks:
        test = parser.get_doctest(body, globs, name, page, line - 1)
        result = runner.run(test, out=sys.stdout.write, clear_globs=False)
        assert result.failed == 0, "%s:%d: %d example(s) failed (output above)" % (name, line, result.failed)
        globs.update(test.globs)  # a DocTest runs on a copy of the names it is given
