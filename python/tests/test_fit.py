"""Model.fit against `korva fit`: the same numbers, and a failure that says why."""
import os
import pathlib
import re
import subprocess

import numpy as np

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
