"""Surveys: the psi-energy maps of many crystals, reflections and energy windows, on Dask.

A survey answers which reflections of which crystals can be scanned in energy (or turned in
psi) free of multiple-diffraction events near an absorption edge, and at which azimuths. Every
(crystal, reflection, energy window) is one map, computed as ``korva map`` computes it on one
thread; the maps run as tasks of a ``dask.distributed`` cluster (a local one by default), so a
survey scales with the workers and gives the same rows whatever their number and order.
"""
from __future__ import annotations

import dataclasses
import glob
import json
import math
import os
from typing import Any, Dict, Iterable, List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _core
from ._survey_table import (
    SurveyResult,
    failed_row,
    read_done_rows,
    survey_row,
    write_hdf5,
)

# Default half width of the energy window around an edge, keV.
DEFAULT_WINDOW_KEV = 0.2
# Default energy step of a survey's maps, keV.
DEFAULT_STEP_KEV = 0.01
# Most maps per Dask task; fewer when a survey is small, so that every worker gets several tasks.
MAX_BLOCK = 16
# Tasks per worker a survey aims at (the slowest task then holds up little of the whole).
TASKS_PER_WORKER = 8

_SHELLS = ("K", "L1", "L2", "L3", "M1", "M2", "M3", "M4", "M5")


@dataclasses.dataclass(frozen=True)
class EnergyWindow:
    """An energy range of a survey (keV) and the edge it was made from ("" for a range)."""

    start: float
    stop: float
    step: float
    edge: str = ""


@dataclasses.dataclass(frozen=True)
class SurveyTask:
    """One map of a survey: a crystal's CIF, a reflection and an energy window."""

    index: int
    cif: str
    crystal: str
    hkl: Tuple[int, int, int]
    window: EnergyWindow
    psi: Tuple[float, float]
    threshold_share: float
    centring_extinct: bool = False  # absent by the lattice's centring: no signal at any energy
    crystal_object: Any = None      # a korva.Crystal given in place of a CIF (cif is then its id)
    reference: Optional[Tuple[float, float, float]] = None  # psi's azimuthal reference (None: built-in rule)
    psi_sense: int = 1

    @property
    def key(self) -> str:
        """The task's identity in a resume file: the same inputs give the same key."""
        w = self.window
        frame = "" if self.reference is None else f"|ref {self.reference} sense {self.psi_sense}"
        return (f"{self.cif}|{self.hkl[0]} {self.hkl[1]} {self.hkl[2]}|"
                f"{w.start!r}:{w.stop!r}:{w.step!r}|{w.edge}{frame}")


def edge_energy_kev(name: str) -> float:
    """The energy (keV) of an absorption edge named like "Fe K" or "Ta L3", from xraylib.

    Parameters
    ----------
    name : str
        The element's symbol and the shell (K, L1 to L3, M1 to M5), separated by a blank.

    Returns
    -------
    float
        The edge energy in keV.

    Raises
    ------
    korva.ValueError
        The name is not an element and a shell, or xraylib has no energy for it.
    """
    import xraylib

    parts = name.split()
    if len(parts) != 2 or parts[1] not in _SHELLS:
        raise _core.ValueError(
            f'edge "{name}": expected an element and a shell, like "Fe K" or "Ta L3" '
            f"(shells {', '.join(_SHELLS)})")
    symbol, shell = parts
    try:
        z = xraylib.SymbolToAtomicNumber(symbol)
        energy = xraylib.EdgeEnergy(z, getattr(xraylib, f"{shell}_SHELL"))
    except (ValueError, KeyError) as error:
        raise _core.ValueError(f'edge "{name}": {error}') from None
    if not energy > 0:
        raise _core.ValueError(f'edge "{name}": xraylib has no energy for it')
    return float(energy)


def energy_windows(energies: Union[str, Sequence[Any]], window_kev: float,
                   step_kev: float) -> List[EnergyWindow]:
    """The energy windows of a survey: edges by name or (from, to, step) ranges.

    Parameters
    ----------
    energies : str or sequence
        An edge ("Fe K"), a range (from, to, step) in keV, or a list of either.
    window_kev : float
        Half width of the window around an edge, keV.
    step_kev : float
        Energy step of an edge's window, keV.

    Returns
    -------
    list of EnergyWindow
        One window per edge or range, in the order given.
    """
    if isinstance(energies, str):
        energies = [energies]
    elif len(energies) == 3 and all(isinstance(v, (int, float)) for v in energies):
        energies = [tuple(energies)]
    if not 0 < window_kev <= 10:
        raise _core.ValueError(f"window {window_kev} keV: expected more than 0 and at most 10")
    if not 0 < step_kev <= window_kev:
        raise _core.ValueError(f"energy step {step_kev} keV: expected more than 0 and at most the window")
    windows = []
    for item in energies:
        if isinstance(item, str):
            centre = edge_energy_kev(item)
            windows.append(EnergyWindow(round(centre - window_kev, 6), round(centre + window_kev, 6),
                                        step_kev, item))
        else:
            start, stop, step = (float(v) for v in item)
            if not (math.isfinite(start) and math.isfinite(stop) and 0 < start <= stop and 0 < step):
                raise _core.ValueError(f"energy range {start}:{stop}:{step}: expected 0 < from <= to and step > 0")
            windows.append(EnergyWindow(start, stop, step))
    if not windows:
        raise _core.ValueError("no energies: give an edge (\"Fe K\") or a range (from, to, step)")
    return windows


def crystal_id(crystal: Any) -> str:
    """The identity of a korva.Crystal in a survey: its title and a digest of all its values."""
    import hashlib
    import pickle

    digest = hashlib.sha256(pickle.dumps(crystal, protocol=4)).hexdigest()[:16]
    return f"crystal:{crystal.title}:{digest}"


def crystal_files(crystals: Any) -> List[Any]:
    """The crystals of a survey: CIF files as given, folders as their *.cif files (sorted), and
    korva.Crystal objects.

    Parameters
    ----------
    crystals : str, path, korva.Crystal or iterable of them
        CIF files, folders of CIF files and crystals.

    Returns
    -------
    list
        Absolute file names and crystals, each once, in the order given.
    """
    if isinstance(crystals, (str, os.PathLike, _core.Crystal)):
        crystals = [crystals]
    files: List[Any] = []
    for item in crystals:
        if isinstance(item, _core.Crystal):
            files.append(item)
            continue
        path = os.fspath(item)
        if os.path.isdir(path):
            found = sorted(glob.glob(os.path.join(path, "*.cif")) + glob.glob(os.path.join(path, "*.CIF")))
            files.extend(found)
        else:
            files.append(path)
    seen, unique = set(), []
    for f in files:
        key = crystal_id(f) if isinstance(f, _core.Crystal) else os.path.abspath(f)
        if key not in seen:
            seen.add(key)
            unique.append(f if isinstance(f, _core.Crystal) else key)
    if not unique:
        raise _core.ValueError("no crystals: give CIF files or folders holding *.cif files")
    return unique


def reflection_list(reflections: Union[Dict[str, Any], Sequence[Sequence[int]]]) -> List[Tuple[int, int, int]]:
    """Explicit reflections, or every reflection up to a largest index.

    Parameters
    ----------
    reflections : dict or sequence
        A list of (h, k, l), or ``dict(max_index=N)`` for every reflection with
        ``max(|h|, |k|, |l|) <= N`` (0 0 0 left out), optionally with ``unique=True`` (one per set of
        reflections equivalent by the crystal's Laue group) and ``max_stol`` (sin(theta)/lambda,
        1/Angstrom).

    Returns
    -------
    list of tuple of int
        The reflections, in a fixed order.
    """
    if isinstance(reflections, dict):
        n = int(reflections.get("max_index", 0))
        if not 1 <= n <= 30:
            raise _core.ValueError(f"max_index {n}: expected 1 to 30")
        r = range(-n, n + 1)
        return [(h, k, l) for h in r for k in r for l in r if (h, k, l) != (0, 0, 0)]
    out = []
    for item in reflections:
        hkl = tuple(int(v) for v in item)
        if len(hkl) != 3 or hkl == (0, 0, 0):
            raise _core.ValueError(f"reflection {item}: expected three indices, not all 0")
        out.append(hkl)
    if not out:
        raise _core.ValueError("no reflections given")
    return out


def _crystal_symmetry(source: Any):
    """The crystal's cell, reciprocal asymmetric unit and centring vectors (gemmi), each None
    when gemmi cannot tell (the program's own reader then has the last word)."""
    try:
        import gemmi

        if isinstance(source, _core.Crystal):
            cell = gemmi.UnitCell(*source.cell)
            group = gemmi.find_spacegroup_by_name(source.space_group)
            if group is None:  # a Hall symbol
                group = gemmi.find_spacegroup_by_ops(gemmi.symops_from_hall(source.space_group.strip()))
        else:
            structure = gemmi.make_small_structure_from_block(gemmi.cif.read(source).sole_block())
            cell = structure.cell
            group = gemmi.find_spacegroup_by_name(structure.spacegroup_hm) if structure.spacegroup_hm else None
        if group is None:
            return cell, None, None
        centring = [np.array(t, dtype=float) / gemmi.Op.DEN for t in group.operations().cen_ops]
        return cell, gemmi.ReciprocalAsu(group), centring
    except Exception:  # any failure leaves the checks to the program's own reader
        return None, None, None


def centring_extinct(hkl: Tuple[int, int, int], centring) -> bool:
    """Whether the lattice's centring vectors (fractions of the cell) extinguish the reflection."""
    if not centring:
        return False
    total = sum(np.exp(2j * np.pi * float(np.dot(hkl, t))) for t in centring)
    return bool(abs(total) < 1e-6)


def _reachable(cell, hkl, window: EnergyWindow, max_stol: Optional[float]) -> bool:
    """Whether the reflection can diffract at every energy of the window (and is within max_stol)."""
    if cell is None:
        return True
    d = cell.calculate_d(list(hkl))
    longest = _core.kev_to_angstrom(window.start)
    if max_stol is not None and 1 / (2 * d) > max_stol:
        return False
    return d > longest / 2 * (1 + 1e-9)


def plan_tasks(files: Sequence[Any], reflections: Union[Dict[str, Any], Sequence[Sequence[int]]],
               windows: Sequence[EnergyWindow], psi: Tuple[float, float],
               threshold_share: float, reference: Any = None,
               psi_sense: int = 1) -> Tuple[List[SurveyTask], int]:
    """The survey's maps: every reachable (crystal, reflection, window), and how many were left out.

    Parameters
    ----------
    files : sequence of str
        CIF files.
    reflections : dict or sequence
        As :func:`reflection_list` takes them.
    windows : sequence of EnergyWindow
        The energy windows.
    psi : tuple of float
        The psi window, degrees.
    threshold_share : float
        The map's threshold as a share of its strongest event.
    reference : tuple or dict, optional
        The azimuthal reference (h, k, l) of every crystal, or a dict by crystal name (the CIF's
        file name without extension, or the crystal's title); None: the built-in rule.
    psi_sense : int, default 1
        1 or -1, as for a map.

    Returns
    -------
    tuple
        The tasks (numbered in a fixed order) and the number of reflections that cannot
        diffract throughout a window (or lie beyond max_stol).
    """
    options = reflections if isinstance(reflections, dict) else {}
    unique = bool(options.get("unique", False))
    max_stol = options.get("max_stol")
    base = reflection_list(reflections)
    tasks: List[SurveyTask] = []
    left_out = 0
    for source in files:
        cell, asu, centring = _crystal_symmetry(source)
        hkls = [hkl for hkl in base if not unique or asu is None or asu.is_in(list(hkl))]
        if isinstance(source, _core.Crystal):
            cif, name, crystal_object = crystal_id(source), source.title, source
        else:
            cif, name, crystal_object = source, os.path.splitext(os.path.basename(source))[0], None
        for window in windows:
            for hkl in hkls:
                if not _reachable(cell, hkl, window, max_stol):
                    left_out += 1
                    continue
                tasks.append(SurveyTask(len(tasks), cif, name, hkl, window, psi, threshold_share,
                                        centring_extinct(hkl, centring), crystal_object,
                                        _reference_of(reference, name), psi_sense))
    return tasks, left_out


def _reference_of(reference: Any, name: str) -> Optional[Tuple[float, float, float]]:
    if reference is None:
        return None
    if isinstance(reference, dict):
        if name not in reference:
            return None
        reference = reference[name]
    values = tuple(float(v) for v in reference)
    if len(values) != 3 or not all(math.isfinite(v) for v in values) or not any(values):
        raise _core.ValueError(f"reference {reference}: expected three finite indices, not all 0")
    return values


def run_task(task: SurveyTask) -> Dict[str, Any]:
    """One map of a survey, as a row; a failing CIF or reflection gives a row with its message.

    Parameters
    ----------
    task : SurveyTask
        The map to compute.

    Returns
    -------
    dict
        The survey row (see :class:`SurveyResult` for its columns).
    """
    w = task.window
    try:
        radiation = f"{_core.kev_to_angstrom(w.start):.6f}"
        if task.crystal_object is not None:
            model = _core._model_from_crystal(task.crystal_object, task.hkl, radiation, (-180.0, 180.0), 50.0, None,
                                              "", "", 0.05)
        else:
            model = _core.Model.from_cif(task.cif, hkl=task.hkl, radiation=radiation)
        frame = {} if task.reference is None else dict(reference=task.reference, psi_sense=task.psi_sense)
        energy_map = model.energy_map(energy=(w.start, w.stop, w.step), psi=task.psi, threads=1,
                                      threshold_share=task.threshold_share, **frame)
    except _core.Error as error:
        return failed_row(task, str(error))
    return survey_row(task, energy_map)


def run_block(tasks: Sequence[SurveyTask]) -> List[Dict[str, Any]]:
    """The rows of a block of tasks (one Dask task)."""
    return [run_task(task) for task in tasks]


def _block_size(tasks: int, workers: int) -> int:
    return max(1, min(MAX_BLOCK, tasks // (TASKS_PER_WORKER * max(workers, 1))))


def _blocks(tasks: Sequence[SurveyTask], size: int) -> List[List[SurveyTask]]:
    return [list(tasks[i:i + size]) for i in range(0, len(tasks), size)]


def _local_client(workers: Optional[int]):
    """A local dask.distributed cluster, one single-threaded worker process per core."""
    from dask.distributed import Client, LocalCluster

    n = workers or os.cpu_count() or 1
    cluster = LocalCluster(n_workers=n, threads_per_worker=1, processes=True, dashboard_address=":0")
    return Client(cluster)


def _progress_bar(total: int, done: int, show: Optional[bool]):
    if show is False or (show is None and not os.isatty(2)):
        return None
    from tqdm import tqdm

    return tqdm(total=total, initial=done, unit="map", desc="survey", smoothing=0.1)


def survey(crystals: Any, reflections: Union[Dict[str, Any], Sequence[Sequence[int]]],
           energies: Union[str, Sequence[Any]], *, window_kev: float = DEFAULT_WINDOW_KEV,
           step_kev: float = DEFAULT_STEP_KEV, psi: Tuple[float, float] = (-180.0, 180.0),
           threshold_share: float = 0.05, reference: Any = None, psi_sense: int = 1, client: Any = None, workers: Optional[int] = None,
           block: Optional[int] = None, hdf5: Optional[str] = None, progress: Optional[bool] = None,
           checkpoint_seconds: float = 10.0) -> SurveyResult:
    """A survey: the free azimuth windows of many crystals, reflections and energy windows.

    Parameters
    ----------
    crystals : str, path, korva.Crystal or iterable
        CIF files, folders of CIF files and crystals.
    reflections : dict or sequence
        A list of (h, k, l), or ``dict(max_index=N)`` (every reflection with ``max(|h|, |k|, |l|) <= N``;
        ``unique=True`` keeps one per Laue-equivalent set, ``max_stol`` limits sin(theta)/lambda).
        Forbidden reflections are included and flagged.
    energies : str or sequence
        An edge ("Fe K"), a range (from, to, step) in keV, or a list of either.
    window_kev : float, default 0.2
        Half width of the window around an edge, keV.
    step_kev : float, default 0.01
        Energy step of an edge's window, keV.
    psi : tuple of float, default (-180, 180)
        The psi window, degrees.
    threshold_share : float, default 0.05
        Events weaker than this share of the map's strongest event do not count.
    reference : tuple or dict, optional
        The azimuthal reference (h, k, l) that sets psi = 0, for every crystal or as a dict by
        crystal name (the CIF's file name without extension, or a crystal's title); a crystal
        without one has the built-in rule (see the docs page on where psi = 0 is).
    psi_sense : int, default 1
        1: psi grows with a right-handed rotation about h; -1: the other way.
    client : dask.distributed.Client, optional
        The cluster to run on; a local cluster with one worker per core when not given.
    workers : int, optional
        Workers of the local cluster (default: every core).
    block : int, optional
        Maps per Dask task (default: enough tasks for several per worker, at most 16 maps each).
    hdf5 : str, optional
        A resume file: the rows done are kept there while the survey runs and read back when
        the same survey is started again; at the end it holds the whole result.
    progress : bool, optional
        A progress bar on standard error (default: when that is a terminal).
    checkpoint_seconds : float, default 10
        How often the resume file is rewritten while the survey runs.

    Returns
    -------
    SurveyResult
        One row per map, in a fixed order; ``.to_dataframe()``, ``.to_csv()``, ``.to_hdf5()``.

    Raises
    ------
    korva.ValueError
        A value out of range, or a resume file of another survey.
    KeyboardInterrupt
        Interrupted: the rows done so far are in the resume file.
    """
    import time

    if not 0 < threshold_share < 1:
        raise _core.ValueError(f"threshold share {threshold_share}: expected more than 0 and less than 1")
    if not (len(psi) == 2 and -360 <= psi[0] < psi[1] <= 360 and psi[1] - psi[0] <= 360):
        raise _core.ValueError(f"psi window {psi}: expected a < b, at most 360 degrees wide")
    if block is not None and not 1 <= block <= 10000:
        raise _core.ValueError(f"block {block}: expected 1 to 10000")
    files = crystal_files(crystals)
    windows = energy_windows(energies, window_kev, step_kev)
    if psi_sense not in (1, -1):
        raise _core.ValueError(f"psi sense {psi_sense}: expected 1 or -1")
    tasks, left_out = plan_tasks(files, reflections, windows, (float(psi[0]), float(psi[1])), threshold_share,
                                 reference, psi_sense)
    inputs = {"crystals": [crystal_id(f) if isinstance(f, _core.Crystal) else f for f in files], "reflections": reflections if isinstance(reflections, dict) else [list(r) for r in reflections],
              "windows": [dataclasses.asdict(w) for w in windows], "psi": list(psi),
              "threshold_share": threshold_share,
              "reference": (None if reference is None else
                            {k: list(v) for k, v in reference.items()} if isinstance(reference, dict) else list(reference)),
              "psi_sense": psi_sense}
    done = read_done_rows(hdf5, inputs) if hdf5 else {}
    rows: Dict[int, Dict[str, Any]] = {}
    todo = []
    for task in tasks:
        if task.key in done:
            rows[task.index] = done[task.key]
        else:
            todo.append(task)
    bar = _progress_bar(len(tasks), len(rows), progress)
    own_client = None
    try:
        if todo:
            from dask.distributed import as_completed

            if client is None:
                own_client = client = _local_client(workers)
            block = block or _block_size(len(todo), len(client.scheduler_info()["workers"]))
            futures = client.map(run_block, _blocks(todo, block), retries=3, pure=False)
            block_of = {future.key: i for i, future in enumerate(futures)}
            last = time.monotonic()
            for future in as_completed(futures):
                block_rows = future.result()
                for task, row in zip(_task_block(todo, block_of[future.key], block), block_rows):
                    rows[task.index] = row
                future.release()
                if bar:
                    bar.update(len(block_rows))
                if hdf5 and time.monotonic() - last > checkpoint_seconds:
                    write_hdf5(hdf5, inputs, tasks, rows, complete=False)
                    last = time.monotonic()
    except BaseException:
        if hdf5:
            write_hdf5(hdf5, inputs, tasks, rows, complete=False)
        raise
    finally:
        if bar:
            bar.close()
        if own_client is not None:
            cluster = own_client.cluster
            own_client.close()
            cluster.close()
    result = SurveyResult([rows[t.index] for t in tasks], inputs, left_out)
    if hdf5:
        write_hdf5(hdf5, inputs, tasks, rows, complete=True)
    return result


def _task_block(tasks: Sequence[SurveyTask], index: int, size: int) -> Sequence[SurveyTask]:
    return tasks[index * size:(index + 1) * size]
