"""The dynamical model measures psi as the mosaic model does: its sense and offset."""
import os
import pathlib

import numpy as np
import pytest

import korva

SI222 = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples" / "si222ag2_noscan.inp"


def test_the_peak_follows_the_sense_and_offset():
    """psi -> 355 - psi keeps the strongest event (178.157) within the deck's 176 .. 179 degrees."""
    model = korva.Model.from_deck(str(SI222))
    frame = dict(psi_sense=-1, psi_offset=355)
    mosaic = model.simulate(**frame)
    strongest = mosaic.events["psi"][np.argmax(mosaic.events["gain"])]
    scan = model.simulate(model="dynamical", thickness=20, **frame).dynamical
    assert scan.psi[np.argmax(scan.reflectivity)] == pytest.approx(strongest, abs=0.002)
    assert strongest == pytest.approx(355 - 178.157, abs=0.002)
    placed = model.with_azimuth(**frame).simulate(model="dynamical", thickness=20).dynamical
    assert np.array_equal(scan.reflectivity, placed.reflectivity)


def test_the_deck_word_chooses_the_model():
    """Model.with_model writes model= and thickness= on item 10; simulate() without model= follows it."""
    model = korva.Model.from_deck(str(SI222))
    assert model.model_words == {"model": "mosaic", "thickness": None, "surface": None}
    plate = model.with_model("dynamical", thickness=20)
    assert "model=dynamical thickness=20" in plate.text
    assert plate.model_words["thickness"] == 20
    run = plate.simulate()
    assert run.model == "dynamical"
    assert np.array_equal(run.dynamical.reflectivity,
                          model.simulate(model="dynamical", thickness=20).dynamical.reflectivity)
    assert plate.simulate(model="mosaic").events is not None
    with pytest.raises(korva.ValueError, match="mosaic or dynamical"):
        model.with_model("kinematic")
