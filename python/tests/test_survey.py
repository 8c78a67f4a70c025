"""korva.survey and `korva survey`: rows equal to single maps, the same on any number of workers,
a worker killed or the survey interrupted without a row lost or counted twice, broken CIFs reported."""
import os
import pathlib
import re
import shutil
import signal
import subprocess
import threading
import time

import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
CIFS = SOURCE / "examples" / "cif"
CLI = os.environ.get("KORVA_CLI", "")
ENV = dict(os.environ, PYTHONPATH=os.environ.get("PYTHONPATH", ""))

distributed = pytest.importorskip("distributed")
# Small surveys: a few reflections of two crystals around the Fe K edge.
SMALL = dict(reflections=dict(max_index=2, unique=True), energies="Fe K", step_kev=0.05)


@pytest.fixture(scope="module")
def cluster4():
    cluster = distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True, dashboard_address=":0")
    client = distributed.Client(cluster)
    yield client
    client.close()
    cluster.close()


@pytest.fixture(scope="module")
def one_worker_result():
    return korva.survey([CIFS / "yig.cif", CIFS / "si.cif"], workers=1, progress=False, **SMALL)


def comparable(result):
    return [{k: v for k, v in row.items()} for row in result.rows]


def test_rows_equal_on_one_and_four_workers(one_worker_result, cluster4):
    four = korva.survey([CIFS / "yig.cif", CIFS / "si.cif"], client=cluster4, block=1, progress=False, **SMALL)
    assert len(one_worker_result) > 10
    assert comparable(four) == comparable(one_worker_result)


def test_a_row_equals_the_single_map_of_the_command_line(tmp_path, one_worker_result):
    row = next(r for r in one_worker_result.rows
               if r["crystal"] == "si" and (r["h"], r["k"], r["l"]) == (0, 2, 2))
    deck = tmp_path / "si022.inp"
    wavelength = korva.kev_to_angstrom(row["energy_from_kev"])
    subprocess.run([CLI, "from-cif", str(CIFS / "si.cif"), "--hkl", "0", "2", "2", "--radiation",
                    f"{wavelength:.6f}", "-o", str(deck)], check=True, capture_output=True)
    energy = f"{row['energy_from_kev']}:{row['energy_to_kev']}:{row['energy_step_kev']}"
    out = subprocess.run([CLI, "map", str(deck), "--energy", energy, "--psi", "-180", "180", "--free",
                          "--no-convert", "-o", str(tmp_path / "map.ps")], check=True, capture_output=True,
                         text=True).stdout
    free = [(float(a), float(b)) for a, b in re.findall(r"^\s+(-?[\d.]+) \.\.\s+(-?[\d.]+)\s+width", out, re.M)]
    assert free and len(free) == row["free_count"]
    assert [(round(a, 3), round(b, 3)) for a, b, _, _ in row["free_windows"]] == free
    strongest = re.search(r"no event above ([\d.eE+-]+) counts/s", out)
    assert float(strongest.group(1)) == pytest.approx(row["threshold_cps"], rel=0.01)


def test_forbidden_and_centring_extinct_reflections_are_flagged(one_worker_result):
    rows = {(r["crystal"], r["h"], r["k"], r["l"]): r for r in one_worker_result.rows}
    assert rows[("si", 0, 2, 0)]["forbidden"] and not rows[("si", 0, 2, 0)]["centring_extinct"]
    assert rows[("si", 2, 2, 2)]["forbidden"] and rows[("si", 2, 2, 2)]["merit"] > 0
    assert rows[("si", 1, 1, 1)]["forbidden"] is False
    assert rows[("si", 0, 1, 0)]["centring_extinct"] and rows[("si", 0, 1, 0)]["merit"] == 0
    assert rows[("yig", 0, 1, 0)]["centring_extinct"] and not rows[("yig", 1, 2, 1)]["centring_extinct"]


def test_broken_cifs_are_reported_and_the_others_complete(tmp_path, one_worker_result):
    folder = tmp_path / "cifs"
    folder.mkdir()
    shutil.copy(CIFS / "si.cif", folder / "si.cif")
    (folder / "broken.cif").write_text("data_broken\n_cell_length_a 5.43\n")
    (folder / "garbage.cif").write_bytes(b"\x00\xff not a cif at all")
    result = korva.survey(folder, workers=2, progress=False, **SMALL)
    failed = {pathlib.Path(r["cif"]).name for r in result.failures}
    assert failed == {"broken.cif", "garbage.cif"}
    assert all(r["message"] for r in result.failures)
    good = [r for r in result.rows if r["status"] == "ok"]
    expected = [r for r in one_worker_result.rows if r["crystal"] == "si"]
    strip = lambda rows: [{k: v for k, v in r.items() if k != "cif"} for r in rows]
    assert strip(good) == strip(expected)


def test_a_killed_worker_loses_and_doubles_nothing(one_worker_result):
    cluster = distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=":0")
    client = distributed.Client(cluster)
    try:
        pids = list(client.run(os.getpid).values())
        killed = []
        killer = threading.Timer(0.1, lambda: (os.kill(pids[0], signal.SIGKILL), killed.append(time.monotonic())))
        killer.start()
        result = korva.survey([CIFS / "yig.cif", CIFS / "si.cif"], client=client, block=1, progress=False, **SMALL)
        finished = time.monotonic()
        killer.join()
        assert killed and killed[0] < finished, "the worker was killed after the survey ended"
    finally:
        client.close()
        cluster.close()
    assert comparable(result) == comparable(one_worker_result)


def test_interrupted_and_resumed_equals_uninterrupted(tmp_path, one_worker_result):
    h5 = tmp_path / "survey.h5"
    command = [CLI, "survey", str(CIFS / "yig.cif"), str(CIFS / "si.cif"), "--max-index", "2", "--unique",
               "--edge", "Fe K", "--step", "0.05", "--workers", "1", "--block", "1", "--checkpoint", "0",
               "--hdf5", str(h5), "--quiet", "--csv", str(tmp_path / "s.csv")]
    process = subprocess.Popen(command, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 60
    while not h5.exists() and time.monotonic() < deadline and process.poll() is None:
        time.sleep(0.05)
    process.send_signal(signal.SIGINT)
    out, err = process.communicate(timeout=60)
    if process.returncode == 0:
        pytest.skip("the survey finished before it could be interrupted")
    assert process.returncode == 130, err
    assert "resume" in err
    import h5py

    with h5py.File(h5) as f:
        assert not f.attrs["complete"] and 0 < f.attrs["maps_done"] < f.attrs["maps"]
    resumed = korva.survey([CIFS / "yig.cif", CIFS / "si.cif"], workers=1, hdf5=str(h5), progress=False, **SMALL)
    assert comparable(resumed) == comparable(one_worker_result)
    with h5py.File(h5) as f:
        assert f.attrs["complete"] and f.attrs["maps_done"] == f.attrs["maps"] == len(resumed)


def test_a_resume_file_of_another_survey_is_refused(tmp_path):
    h5 = tmp_path / "s.h5"
    korva.survey(CIFS / "si.cif", [(0, 0, 4)], "Fe K", step_kev=0.1, workers=1, hdf5=str(h5), progress=False)
    with pytest.raises(korva.ValueError, match="another survey"):
        korva.survey(CIFS / "si.cif", [(0, 0, 2)], "Fe K", step_kev=0.1, workers=1, hdf5=str(h5), progress=False)


@pytest.mark.parametrize("kwargs, words", [
    (dict(energies="Fe Q"), "shell"),
    (dict(energies="Xx K"), "Xx K"),
    (dict(energies=(7.0, 6.0, 0.1)), "energy range"),
    (dict(reflections=dict(max_index=0)), "max_index"),
    (dict(reflections=[(0, 0, 0)]), "not all 0"),
    (dict(window_kev=-1.0), "window"),
    (dict(psi=(10.0, 5.0)), "psi"),
    (dict(threshold_share=2.0), "threshold"),
])
def test_bad_inputs_say_what_was_expected(kwargs, words):
    args = dict(crystals=CIFS / "si.cif", reflections=[(0, 0, 4)], energies="Fe K")
    args.update(kwargs)
    with pytest.raises(korva.ValueError, match=words):
        korva.survey(args.pop("crystals"), args.pop("reflections"), args.pop("energies"), progress=False, **args)


def test_outputs_dataframe_csv_and_page(tmp_path, one_worker_result):
    frame = one_worker_result.to_dataframe()
    assert list(frame.columns)[:5] == ["crystal", "cif", "h", "k", "l"]
    assert len(frame) == len(one_worker_result)
    one_worker_result.to_csv(str(tmp_path / "s.csv"))
    import pandas

    assert pandas.read_csv(tmp_path / "s.csv")["merit"].max() == pytest.approx(frame["merit"].max())
    one_worker_result.save_page(str(tmp_path / "s.png"))
    assert (tmp_path / "s.png").read_bytes()[:4] == b"\x89PNG"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["s.csv", "s.png"]
    assert "SurveyResult" in repr(one_worker_result) and "<table" in one_worker_result._repr_html_()


def test_crystal_objects_survey_as_their_cifs(one_worker_result):
    silicon = korva.Crystal.from_cif(str(CIFS / "si.cif"))
    result = korva.survey([silicon], workers=2, progress=False, **SMALL)
    assert all(r["cif"].startswith("crystal:") for r in result.rows)
    columns = lambda rows: [{k: v for k, v in r.items() if k not in ("cif", "crystal")} for r in rows]
    assert columns(result.rows) == columns([r for r in one_worker_result.rows if r["crystal"] == "si"])


def test_outputs_that_cannot_be_written_are_refused_before_the_survey(tmp_path):
    for option, name in (("--csv", tmp_path / "no" / "s.csv"), ("--page", tmp_path), ("--hdf5", tmp_path / "x" / "s.h5")):
        done = subprocess.run([CLI, "survey", str(CIFS / "si.cif"), "--hkl", "0", "0", "4", "--edge", "Fe K",
                               option, str(name), "--quiet"], env=ENV, capture_output=True, text=True, timeout=60)
        assert done.returncode == 2 and str(name) in done.stderr, done.stderr
    with pytest.raises(korva.Error, match="s.csv"):
        korva.SurveyResult([], {}).to_csv(str(tmp_path / "missing" / "s.csv"))
    assert list(tmp_path.iterdir()) == []


def test_a_reference_moves_the_free_windows_as_a_single_map_does():
    silicon = CIFS / "si.cif"
    plain = korva.survey(silicon, [(2, 2, 2)], "Fe K", step_kev=0.05, workers=1, progress=False)
    turned = korva.survey(silicon, [(2, 2, 2)], "Fe K", step_kev=0.05, workers=1, progress=False,
                          reference={"si": (1, 1, -2)})
    model = korva.Model.from_cif(str(silicon), hkl=(2, 2, 2), radiation=f"{korva.kev_to_angstrom(6.912):.6f}")
    single = model.energy_map(energy=(6.912, 7.312, 0.05), psi=(-180, 180), threads=1, reference=(1, 1, -2))
    windows = [(round(a, 4), round(b, 4)) for a, b, _, _ in turned.rows[0]["free_windows"]]
    assert sorted(windows) == sorted((round(a, 4), round(b, 4)) for a, b in single.free)
    assert turned.rows[0]["widest_free_deg"] == pytest.approx(plain.rows[0]["widest_free_deg"], abs=1e-3)
    plain_windows = [(round(a, 4), round(b, 4)) for a, b, _, _ in plain.rows[0]["free_windows"]]
    assert sorted(windows) != sorted(plain_windows)
