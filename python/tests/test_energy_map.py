"""Model.energy_map: its bounds, its threads and its threshold relative to the strongest event."""
import math
import os
import pathlib

import numpy as np
import pytest

import korva

EXAMPLES = pathlib.Path(os.environ["KORVA_SOURCE_DIR"]) / "examples"


@pytest.fixture(scope="module")
def model():
    return korva.Model.from_deck(str(EXAMPLES / "si222_map.inp"))


@pytest.mark.parametrize("kwargs, names", [
    (dict(energy=(7.0, 9.0, math.inf)), "energy"),
    (dict(energy=(math.nan, 9.0, 0.1)), "energy"),
    (dict(energy=(7.0, 9.0, 0.0)), "energy"),
    (dict(energy=(7.0, 8.0, 0.1), psi=(0.0, 1e300)), "psi"),
    (dict(energy=(7.0, 8.0, 0.1), psi=(0.0, 400.0)), "psi"),
    (dict(energy=(7.0, 8.0, 0.1), threshold=math.inf), "threshold"),
    (dict(energy=(7.0, 8.0, 0.1), threshold=1e-30), "threshold"),
    (dict(energy=(7.0, 8.0, 0.1), threshold_share=0.0), "threshold_share"),
    (dict(energy=(7.0, 8.0, 0.1), threads=-1), "threads"),
    (dict(energy=(7.0, 8.0, 0.1), threads=100000), "threads"),
])
def test_values_out_of_range_raise_value_error(model, kwargs, names):
    with pytest.raises(ValueError, match=names) as e:
        model.energy_map(**kwargs)
    assert len(str(e.value)) < 160


def test_default_threshold_is_a_share_of_the_strongest_event_on_every_core(model):
    m = model.energy_map(energy=(7.0, 7.5, 0.05))
    assert m["strongest"] > 0
    assert m["threshold"] == pytest.approx(0.05 * m["strongest"], rel=1e-6)
    assert np.isfinite(m["points"]["psi"]).all()
    twice = model.energy_map(energy=(7.0, 7.5, 0.05), threads=1, threshold_share=0.1)
    assert twice["threshold"] == pytest.approx(0.1 * twice["strongest"], rel=1e-6)
    assert twice["strongest"] == m["strongest"]
