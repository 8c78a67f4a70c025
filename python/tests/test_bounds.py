"""Bounds seen from Python: a capped thread request, decks and measured scans that are refused,
and NeXus files that crash or hang the HDF5 library read while other threads run."""
import os
import pathlib
import threading

import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
EXAMPLES = SOURCE / "examples"
DATA = SOURCE / "tests" / "scans" / "data"


def test_thread_counts_are_capped_or_refused():
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_noscan.inp"))
    sim = model.simulate(threads=1024)
    assert sim.status == "finished"
    with pytest.raises(korva.ValueError, match="threads"):
        model.simulate(threads=100000)


@pytest.mark.parametrize("path, text", [("/dev/zero", "not a regular file"), (".", "Is a directory")])
def test_decks_that_are_not_regular_files_are_refused(path, text):
    with pytest.raises(korva.Error, match=text):
        korva.Model.from_deck(path)


def test_a_crashing_nexus_file_is_refused_while_threads_run():
    model = korva.Model.from_deck(str(EXAMPLES / "si222ag2_nexus.inp"))
    results = {}

    def run(name, measured):
        try:
            results[name] = ("finished", model.simulate(threads=2, measured=measured).report)
        except korva.RunError as failed:
            results[name] = ("error", failed.report)

    threads = [threading.Thread(target=run, args=(f"good{i}", str(EXAMPLES / "si222ag2.nxs") +
                                                  "#/entry/data,monitor=monitor,time=count_time"))
               for i in range(2)]
    threads += [threading.Thread(target=run, args=(f"crash{i}", str(DATA / "damaged_crash.nxs")))
                for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for i in range(2):
        assert results[f"good{i}"][0] == "finished"
        assert results[f"crash{i}"][0] == "error"
        assert "the HDF5 library failed reading it" in results[f"crash{i}"][1]
