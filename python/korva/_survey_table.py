"""The rows of a survey: one per map, made from the map, and kept in CSV and HDF5 files."""
from __future__ import annotations

import io
import json
import os
from typing import Any, Dict, List, Optional, Sequence

import numpy as np

from . import _core

# Columns of a survey row, in the order of the table, the CSV and the HDF5 file.
COLUMNS = (
    "crystal", "cif", "h", "k", "l", "edge", "energy_from_kev", "energy_to_kev", "energy_step_kev",
    "psi_from", "psi_to", "status", "message", "forbidden", "centring_extinct", "primary_min_cps", "primary_max_cps",
    "threshold_cps", "strongest_cps", "event_curves", "free_count", "widest_free_from",
    "widest_free_to", "widest_free_deg", "widest_free_clearance_deg", "merit", "free_windows",
    "contaminants",
)
# How many of the strongest contaminating events a row names.
CONTAMINANTS_LISTED = 3
# A primary weaker than this share of the map's strongest event counts as forbidden.
FORBIDDEN_SHARE = 1e-6
# Version of the HDF5 layout.
HDF5_LAYOUT = 1


def _base_row(task) -> Dict[str, Any]:
    w = task.window
    return {"crystal": task.crystal, "cif": task.cif, "h": task.hkl[0], "k": task.hkl[1], "l": task.hkl[2],
            "edge": w.edge, "energy_from_kev": w.start, "energy_to_kev": w.stop, "energy_step_kev": w.step,
            "psi_from": task.psi[0], "psi_to": task.psi[1], "centring_extinct": task.centring_extinct}


def failed_row(task, message: str) -> Dict[str, Any]:
    """The row of a map that could not be made: the crystal, the reflection and the message."""
    row = dict.fromkeys(COLUMNS)
    row.update(_base_row(task))
    row.update(status="failed", message=message, free_count=0, free_windows=[], contaminants=[])
    return row


def _interval_width(a: float, b: float) -> float:
    return b - a if b >= a else b - a + 360.0


def clearance_deg(a: float, b: float, event_psi: np.ndarray, full_turn: bool) -> Optional[float]:
    """Least distance (degrees) from the free window a..b to the centre of an event; None without events."""
    if event_psi.size == 0:
        return None
    inside = (event_psi >= a) & (event_psi <= b) if b >= a else (event_psi >= a) | (event_psi <= b)
    below = np.where(inside, 0.0, np.abs(event_psi - a))
    above = np.where(inside, 0.0, np.abs(event_psi - b))
    distance = np.minimum(below, above)
    if full_turn:
        distance = np.minimum(distance, 360.0 - distance)
    return float(distance.min())


def _free_windows(energy_map, full_turn: bool) -> List[List[float]]:
    points = energy_map.points
    strong = np.maximum(points["gain"], points["loss"]) >= energy_map.threshold
    event_psi = np.asarray(points["psi"][strong], dtype=np.float64)
    windows = []
    for a, b in energy_map.free:
        a, b = float(a), float(b)
        windows.append([a, b, _interval_width(a, b), clearance_deg(a, b, event_psi, full_turn)])
    windows.sort(key=lambda w: -w[2])
    return windows


def _contaminants(energy_map) -> List[Dict[str, Any]]:
    strongest: Dict[tuple, Dict[str, Any]] = {}
    for event in energy_map.strong:
        hkl = tuple(int(v) for v in event["secondary"])
        peak = float(event["peak"])
        if not peak > 0:
            continue
        if hkl not in strongest or peak > strongest[hkl]["peak_cps"]:
            strongest[hkl] = {"secondary": list(hkl), "peak_cps": peak, "kind": "gain" if event["peak_is_gain"] else "loss",
                              "energy_kev": float(event["peak_kev"])}
    ordered = sorted(strongest.values(), key=lambda e: (-e["peak_cps"], e["secondary"]))
    return ordered[:CONTAMINANTS_LISTED]


def survey_row(task, energy_map) -> Dict[str, Any]:
    """The row of one map: its free azimuth windows, the strongest contamination and the primary."""
    full_turn = task.psi[1] - task.psi[0] >= 360.0
    primary = np.asarray(energy_map.primary_intensity, dtype=np.float64)
    strongest = float(energy_map.strongest)
    if strongest > 0:
        windows = _free_windows(energy_map, full_turn)
    else:  # no event of any strength: the whole psi window is free
        a, b = float(task.psi[0]), float(task.psi[1])
        windows = [[a, b, b - a, None]]
    widest = windows[0] if windows else [None, None, 0.0, None]
    row = _base_row(task)
    row.update(
        status="ok", message="",
        forbidden=bool(primary.max(initial=0.0) <= FORBIDDEN_SHARE * max(strongest, 1e-30)),
        primary_min_cps=float(primary.min(initial=np.inf)) if primary.size else 0.0,
        primary_max_cps=float(primary.max(initial=0.0)),
        threshold_cps=float(energy_map.threshold), strongest_cps=strongest,
        event_curves=int(energy_map.curves["h"].size), free_count=len(windows),
        widest_free_from=widest[0], widest_free_to=widest[1], widest_free_deg=widest[2],
        widest_free_clearance_deg=widest[3], merit=0.0 if task.centring_extinct else widest[2],
        free_windows=windows,
        contaminants=_contaminants(energy_map))
    return row


def _windows_text(windows) -> str:
    return "; ".join(f"{a:.3f}..{b:.3f}" for a, b, _, _ in windows)


def _contaminants_text(events) -> str:
    return "; ".join(f"{e['secondary'][0]} {e['secondary'][1]} {e['secondary'][2]} {e['kind']} "
                     f"{e['peak_cps']:.4g} cps at {e['energy_kev']:.3f} keV" for e in events)


def flat_row(row: Dict[str, Any]) -> Dict[str, Any]:
    """A row with its free windows and contaminants as text, for tables and files."""
    flat = dict(row)
    flat["free_windows"] = _windows_text(row["free_windows"] or [])
    flat["contaminants"] = _contaminants_text(row["contaminants"] or [])
    return flat


def write_whole(path: str, content: bytes) -> None:
    """Writes a file whole, as the program writes every output (a temporary file beside it,
    renamed; links written through; folders and read-only files refused)."""
    _core._write_file_whole(os.fspath(path), content)


def _bytes_of(save) -> bytes:
    """What save(file-like) writes, as bytes."""
    buffer = io.BytesIO()
    save(buffer)
    return buffer.getvalue()


def _inputs_text(inputs: Dict[str, Any]) -> str:
    return json.dumps(inputs, sort_keys=True)


def read_done_rows(path: str, inputs: Dict[str, Any]) -> Dict[str, Dict[str, Any]]:
    """The rows a resume file holds, by task key; empty when the file does not exist yet."""
    if not os.path.exists(path):
        return {}
    import h5py

    try:
        with h5py.File(path, "r") as f:
            layout = int(f.attrs.get("layout", 0))
            if layout != HDF5_LAYOUT:
                raise _core.ValueError(
                    f"{path}: a survey file of layout {layout}; expected layout {HDF5_LAYOUT} "
                    f"(written by another version of the program): give a new file name")
            stored = f.attrs.get("inputs", "")
            stored = stored.decode() if isinstance(stored, bytes) else str(stored)
            if stored != _inputs_text(inputs):
                raise _core.ValueError(
                    f"{path}: holds another survey (other crystals, reflections, energies, psi window or "
                    f"threshold); expected the file of this survey, or a new file name")
            keys = [k.decode() if isinstance(k, bytes) else k for k in f["done/keys"][()]]
            rows = [json.loads(r.decode() if isinstance(r, bytes) else r) for r in f["done/rows"][()]]
    except OSError as error:
        raise _core.Error(f"{path}: cannot be read as a survey's HDF5 file ({error})") from None
    return dict(zip(keys, rows))


def write_hdf5(path: str, inputs: Dict[str, Any], tasks: Sequence[Any], rows: Dict[int, Dict[str, Any]],
               complete: bool) -> None:
    """Writes the survey's HDF5 file whole: the inputs, the rows done and, when complete, the table."""
    import h5py

    done = [t for t in tasks if t.index in rows]
    text = h5py.string_dtype()

    def write(buffer) -> None:
        with h5py.File(buffer, "w") as f:
            f.attrs["layout"] = HDF5_LAYOUT
            f.attrs["inputs"] = _inputs_text(inputs)
            f.attrs["complete"] = bool(complete)
            f.attrs["maps"] = len(tasks)
            f.attrs["maps_done"] = len(done)
            group = f.create_group("done")
            group.create_dataset("keys", data=np.array([t.key for t in done], dtype=object), dtype=text)
            group.create_dataset("rows", data=np.array([json.dumps(rows[t.index]) for t in done], dtype=object),
                                 dtype=text)
            if complete:
                _write_table(f.create_group("table"), [flat_row(rows[t.index]) for t in tasks], text)

    write_whole(path, _bytes_of(write))


def _write_table(group, rows: List[Dict[str, Any]], text) -> None:
    for column in COLUMNS:
        values = [row[column] for row in rows]
        if all(isinstance(v, str) for v in values):
            group.create_dataset(column, data=np.array(values, dtype=object), dtype=text)
        elif all(isinstance(v, bool) for v in values):
            group.create_dataset(column, data=np.array(values, dtype=bool))
        elif all(isinstance(v, int) and not isinstance(v, bool) for v in values):
            group.create_dataset(column, data=np.array(values, dtype=np.int64))
        else:
            group.create_dataset(column, data=np.array([np.nan if v is None else float(v) for v in values]))


class SurveyResult:
    """The rows of a survey, one per (crystal, reflection, energy window), in a fixed order.

    Each row holds the crystal (name and CIF), the reflection and whether it is forbidden, the
    energy window (and the edge it was made from), the status ("ok" or "failed") and the message
    of a map that failed, the primary's least and largest intensity in the window, the map's
    threshold and strongest event, the free azimuth windows (widest first, each with its least
    distance to an event), the strongest contaminating events and the figure of merit: the width
    in degrees of the widest free window (0 for a reflection extinguished by the lattice's
    centring, which gives no signal at any energy).
    """

    def __init__(self, rows: List[Dict[str, Any]], inputs: Dict[str, Any], left_out: int = 0):
        self._rows = rows
        self._inputs = inputs
        self._left_out = left_out

    @property
    def rows(self) -> List[Dict[str, Any]]:
        """The rows as dicts (free windows and contaminants as lists)."""
        return list(self._rows)

    @property
    def failures(self) -> List[Dict[str, Any]]:
        """The rows of the maps that failed, each with its message."""
        return [r for r in self._rows if r["status"] != "ok"]

    @property
    def left_out(self) -> int:
        """Reflections left out because they cannot diffract throughout an energy window."""
        return self._left_out

    @property
    def inputs(self) -> Dict[str, Any]:
        """The survey's inputs (crystals, reflections, energy windows, psi window, threshold)."""
        return dict(self._inputs)

    def __len__(self) -> int:
        return len(self._rows)

    def __iter__(self):
        return iter(self.rows)

    def to_dataframe(self):
        """The rows as a pandas DataFrame (free windows and contaminants as text).

        Returns
        -------
        pandas.DataFrame
            One row per map, the columns of :data:`COLUMNS`.
        """
        import pandas

        return pandas.DataFrame([flat_row(r) for r in self._rows], columns=list(COLUMNS))

    def to_csv(self, path: str) -> None:
        """Writes the table as CSV, whole (a temporary file beside it, renamed).

        Parameters
        ----------
        path : str
            The CSV file.

        Returns
        -------
        None
        """
        write_whole(path, self.to_dataframe().to_csv(index=False).encode())

    def best(self, count: int = 10):
        """The rows of the best maps: widest free window first (centring-extinct ones left out).

        Parameters
        ----------
        count : int, default 10
            How many rows.

        Returns
        -------
        pandas.DataFrame
            The rows, best first.
        """
        frame = self.to_dataframe()
        frame = frame[(frame["status"] == "ok") & ~frame["centring_extinct"].astype(bool)].sort_values(["merit", "strongest_cps"], ascending=[False, True],
                                                           kind="stable")
        return frame.head(count)

    def summary(self, count: int = 15) -> str:
        """The best maps as a text table, with how many have no free window or are extinct.

        Parameters
        ----------
        count : int, default 15
            Most rows shown.

        Returns
        -------
        str
            The table, one line per map, widest free window first.
        """
        best = self.best(len(self))
        closed = int((best["merit"] <= 0).sum())
        best = best[best["merit"] > 0].head(count)
        lines = [f"{'crystal':12s} {'h':>3s} {'k':>3s} {'l':>3s} {'forb':>4s} {'edge':6s} "
                 f"{'widest free (deg)':>17s} {'window':>17s} {'clear':>6s}"]
        for r in best.itertuples():
            clear = r.widest_free_clearance_deg
            lines.append(f"{r.crystal[:12]:12s} {r.h:3d} {r.k:3d} {r.l:3d} {'yes' if r.forbidden else '':>4s} "
                         f"{(r.edge or '')[:6]:6s} {r.merit:17.3f} "
                         f"{f'{r.widest_free_from:8.2f}..{r.widest_free_to:7.2f}':>17s} "
                         f"{'' if clear != clear else f'{clear:6.3f}':>6s}")
        extinct = sum(1 for r in self._rows if r["centring_extinct"])
        lines.append(f"({closed} maps without a free azimuth window; {extinct} reflections extinct by the "
                     f"lattice's centring)")
        return "\n".join(lines)

    def plot(self, ax: Any = None):
        """The figure of merit of every map against the sum of the reflection's absolute indices, per crystal.

        Parameters
        ----------
        ax : matplotlib.axes.Axes, optional
            The axes to draw into (a new figure when not given).

        Returns
        -------
        matplotlib.axes.Axes
            The axes.
        """
        from ._plotting import axes_for

        ax = axes_for(ax, (8, 5))
        frame = self.to_dataframe()
        ok = frame[(frame["status"] == "ok") & ~frame["centring_extinct"].astype(bool)]
        for crystal, part in ok.groupby("crystal", sort=True):
            order = part["h"].abs() + part["k"].abs() + part["l"].abs()
            marker = np.where(part["forbidden"], "x", "o")
            for kind in ("o", "x"):
                chosen = marker == kind
                ax.scatter(order[chosen], part["merit"][chosen], marker=kind, s=16,
                           label=f"{crystal}{' (forbidden)' if kind == 'x' else ''}")
        ax.set_xlabel("|h| + |k| + |l|")
        ax.set_ylabel("widest free azimuth window (deg)")
        ax.set_title("Survey: free azimuth windows")
        if len(ok):
            ax.legend(fontsize="small")
        return ax

    def save_page(self, path: str) -> None:
        """Writes the survey's summary page (PNG or PDF by the name's extension), whole.

        Parameters
        ----------
        path : str
            The page's file name.

        Returns
        -------
        None
        """
        import matplotlib

        matplotlib.use("Agg", force=False)
        import matplotlib.pyplot as plt

        figure, (top, bottom) = plt.subplots(2, 1, figsize=(8.27, 11.69),
                                             gridspec_kw={"height_ratios": [3, 2]})
        self.plot(top)
        bottom.axis("off")
        bottom.text(0, 1, "\n".join([self.summary(25), "", repr(self)[1:-1]]),
                    family="monospace", fontsize=7, va="top")
        suffix = os.path.splitext(path)[1].lower() or ".png"
        write_whole(path, _bytes_of(lambda buffer: figure.savefig(buffer, format=suffix[1:], dpi=120)))
        plt.close(figure)

    def __repr__(self) -> str:
        return (f"<korva.SurveyResult {len(self)} maps, {len(self.failures)} failed, "
                f"{self.left_out} reflections out of reach>")

    def _repr_html_(self) -> str:
        """The best rows as an HTML table, for notebooks.

        Returns
        -------
        str
            The table's HTML.
        """
        return self.best(20).to_html(index=False)
