"""Ctrl-C (KeyboardInterrupt) reaches a run or a fit at once; unsafe file names are refused."""
import os
import pathlib
import shutil
import signal
import threading
import time

import pytest

import korva

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])


def interrupt_after(seconds):
    """Sends SIGINT to this process after `seconds`; returns a list that gets the moment sent."""
    sent = []

    def fire():
        time.sleep(seconds)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    threading.Thread(target=fire, daemon=True).start()
    return sent


def test_keyboard_interrupt_stops_a_simulation_without_a_progress_callback(tmp_path):
    shutil.copy(SOURCE / "bench" / "decks" / "near_limit.inp", tmp_path / "near_limit.inp")
    (tmp_path / "near_limit.ps").write_text("earlier page\n")
    model = korva.Model.from_deck(str(tmp_path / "near_limit.inp"))
    sent = interrupt_after(0.5)
    with pytest.raises(KeyboardInterrupt):
        model.simulate(threads=2, write_files=True, report_path=str(tmp_path / "near_limit.out"))
    assert time.monotonic() - sent[0] < 0.1
    assert (tmp_path / "near_limit.ps").read_text() == "earlier page\n"
    assert not (tmp_path / "near_limit.cal").exists()
    assert "stopped" in (tmp_path / "near_limit.out").read_text()


def test_keyboard_interrupt_stops_a_fit(tmp_path):
    for name in ("si222ag2_obs.inp", "si222ag2_fit.obs"):
        shutil.copy(SOURCE / "examples" / name, tmp_path / name)
    model = korva.Model.from_deck(str(tmp_path / "si222ag2_obs.inp"))
    sent = interrupt_after(0.1)
    with pytest.raises(KeyboardInterrupt):
        # A fit of several runs of the model, longer than the wait for the interrupt.
        model.fit(free=["psi0", "scale", "background", "diverp"], measured=str(tmp_path / "si222ag2_fit.obs"))
    # The runs of the iteration under way each end at their first check.
    assert time.monotonic() - sent[0] < 0.5


@pytest.mark.parametrize("name", ["a\x00b", "report\x00.out"])
def test_a_file_name_with_a_nul_is_refused(tmp_path, name):
    model = korva.Model.from_deck(str(SOURCE / "examples" / "yig_noscan.inp"))
    with pytest.raises(korva.Error, match="NUL"):
        model.simulate(report_path=str(tmp_path / name))
    assert list(tmp_path.iterdir()) == []


def test_a_measured_scan_name_with_a_nul_is_refused():
    model = korva.Model.from_deck(str(SOURCE / "examples" / "yig_noscan.inp"))
    with pytest.raises(ValueError, match="NUL"):
        model.simulate(measured="yig.dat\x00x")
