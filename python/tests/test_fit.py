"""Model.fit against `korva fit`: the same numbers, and a failure that says why."""
import os
import pathlib
import re
import subprocess

import numpy as np
import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
CLI = os.environ["KORVA_CLI"]


def synthetic_scan(path, psi0=0.0123, scale=0.8, background=2.5, time=10.0, seed=7):
    """An observed-scan file of Poisson counts made from the example deck's calculated scan."""
    run = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp")).simulate()
    mean = scale * np.interp(run.psi - psi0, run.psi, run.calculated) + background
    counts = np.random.default_rng(seed).poisson(mean * time) / time
    head = (EXAMPLES / "si222ag2.obs").read_text().splitlines()[:12]
    rows = [f"    2    2    2    10.313 {p:9.3f} {c:12.4f}     1.000" for p, c in zip(run.psi, counts)]
    path.write_text("\n".join(head + rows) + "\n")
    return str(path)


def test_fit_gives_the_numbers_of_the_command_line(tmp_path):
    scan = synthetic_scan(tmp_path / "scan.obs")
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp"))
    r = model.fit(free=["psi0", "scale", "background"], range=(176.5, 178.5), counting_time=10, measured=scan)
    assert r["ok"], r["message"]
    assert r["points"] == 2001
    for name, truth in (("psi0", 0.0123), ("scale", 0.8), ("background", 2.5)):
        p = r["parameters"][name]
        assert abs(p["value"] - truth) < 3 * p["uncertainty"], name
    assert r["parameters"]["eta"]["uncertainty"] is None  # held
    assert r["correlation"].shape == (3, 3)
    assert np.allclose(r["correlation"], r["correlation"].T)
    assert len(r["fitted"]) == r["points"]

    out = subprocess.run([CLI, "fit", str(EXAMPLES / "si222ag2_obs.inp"), "--measured", scan, "--time", "10",
                          "--range", "176.5", "178.5", "--page", str(tmp_path / "fit.ps"), "--no-convert"],
                         capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    table = out.stdout.split("correlation")[0]  # the parameter table (name, start, value, ...)
    printed = {m.group(1): float(m.group(2))
               for m in re.finditer(r"^\s+(psi0|scale|background)\s+\S+\s+(\S+)", table, re.M)}
    assert len(printed) == 3
    for name, value in printed.items():
        assert abs(r["parameters"][name]["value"] - value) <= 1e-6 * max(1.0, abs(value)), name
    assert f"points {r['points']}" in out.stdout
    assert (tmp_path / "fit.ps").read_text().startswith("%!PS-Adobe-3.0")


def test_fit_without_a_measured_scan_says_why():
    r = korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp")).fit()
    assert not r["ok"]
    assert r["status"] == "no measured scan"
    assert "no measured scan" in r["message"]
    out = subprocess.run([CLI, "fit", str(EXAMPLES / "si222ag2_noscan.inp")], capture_output=True, text=True)
    assert out.returncode == 1
    assert "no measured scan" in out.stderr


def test_fit_page_as_text_and_as_files(tmp_path):
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp"))
    measured = str(EXAMPLES / "si222ag2_fit.obs")
    r = model.fit(counting_time=10, measured=measured, range=(176.0, 177.0), page=str(tmp_path / "fit.ps"))
    assert r["ok"], r["message"]
    assert r["page"].startswith("%!PS-Adobe-3.0")
    assert (tmp_path / "fit.ps").read_text() == r["page"]
    assert r["page_files"][0] == str(tmp_path / "fit.ps")
    if r["page_note"] == "":
        assert [pathlib.Path(f).suffix for f in r["page_files"]] == [".ps", ".pdf", ".png"]
    assert len(r["sigma"]) == r["points"]
    assert "page_files" not in model.fit(counting_time=10, measured=measured, range=(176.0, 177.0))


def test_fit_page_that_cannot_be_written_raises(tmp_path):
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp"))
    try:
        model.fit(counting_time=10, measured=str(EXAMPLES / "si222ag2_fit.obs"), page=str(tmp_path / "no" / "fit.ps"))
    except korva.Error as e:
        assert "cannot write the fit page" in str(e)
    else:
        raise AssertionError("no error")
    assert list(tmp_path.iterdir()) == []
    assert korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp")).fit()["page"] is None


@pytest.mark.parametrize("options, text", [
    (dict(free=["banana"]), "unknown parameter 'banana': the parameters are psi0, scale, background"),
    (dict(free=[]), "no free parameter"),
    (dict(max_iterations=-1), "max_iterations: the number of iterations must be from 1 to 100000, not -1"),
    (dict(counting_time=0), "counting_time: the counting time must be from 0.001 to 1e+06 s per step, not 0"),
    (dict(counting_time=float("inf")), "not inf"),
    (dict(range=(179, 176)), "the psi range must end after it starts"),
    (dict(range=(176, float("nan"))), "from -3600 to 3600 deg"),
    (dict(threads=-1), "the number of threads must be from 0 to 4096"),
])
def test_fit_options_out_of_range_raise(options, text):
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp"))
    with pytest.raises(ValueError, match=re.escape(text)) as caught:
        model.fit(**options)
    assert isinstance(caught.value, korva.ValueError)


def test_fit_without_a_counting_time_says_where_it_comes_from():
    r = korva.Model.from_deck(str(EXAMPLES / "si222ag2_obs.inp")).fit()
    assert r["ok"], r["message"]
    assert r["counting_source"] == "estimated"
    assert r["counting_text"].startswith("estimated from the residuals: ")
    spec = korva.Model.from_deck(str(EXAMPLES / "si222ag2_spec.inp")).fit()
    assert spec["counting_source"] == "file"
    assert spec["counting_text"].startswith('from the file (SPEC column "Seconds")')


# Nothing of the minimiser or its logging reaches the user, and no number that is not finite.
FOREIGN = re.compile(r"InitGoogleLogging|WARNING|Ceres|\.cc:|Terminating|\binf\b|\bnan\b|179769313", re.I)


@pytest.mark.parametrize("args, status, stderr", [
    # the help's own example (the deck's eta is 0: the fit starts it at 0.001 deg and says so)
    (["--free", "psi0,scale,background,eta", "-o", "{tmp}/fitted.inp"], 0, ""),
    (["--start", "scale=0"], 2, "--start: the starting value of scale must be from 1e-15 to 1e+15, not 0"),
    (["--start", "scale=1e300"], 2, "not 1e+300"),
    (["--time", "1e300"], 2, "--time: the counting time must be from 0.001 to 1e+06 s per step, not 1e+300"),
    (["--time", "0"], 2, "(see korva fit --help)"),
    (["--max-iterations", "-1"], 2, "--max-iterations: the number of iterations must be from 1 to 100000"),
    (["--free", "banana"], 2, "--free: unknown parameter 'banana'"),
])
def test_fit_command_line_edges(tmp_path, args, status, stderr):
    args = [a.replace("{tmp}", str(tmp_path)) for a in args]
    out = subprocess.run([CLI, "fit", str(EXAMPLES / "si222ag2_obs.inp"), "--no-page"] + args,
                         capture_output=True, text=True)
    assert out.returncode == status, out.stderr
    assert stderr in out.stderr
    assert not FOREIGN.search(out.stderr + out.stdout), out.stderr + out.stdout
    if status == 0:
        assert "note: eta starts from 0.001 deg (the deck's is 0)" in out.stdout
        assert "counting time: estimated from the residuals" in out.stdout
        assert (tmp_path / "fitted.inp").exists()
