"""Survey throughput on Dask: one crystal's survey on 1, 2, 4 and every worker, against a loop.

    python3 bench/survey_bench.py CIF MAX_INDEX EDGE [STEP_KEV]

Prints maps per second, the speed-up against one worker and its share per worker (the goal is
at least 0.8 per worker), and the cost of the survey against one process making the same maps
in a plain loop (the overhead of Dask's scheduling and of the worker processes)."""
import os
import sys
import time

import korva
from korva import _survey


def timed_survey(cif, reflections, edge, step, workers):
    from dask.distributed import Client, LocalCluster

    cluster = LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, dashboard_address=":0")
    client = Client(cluster)
    try:
        client.run(lambda: __import__("korva"))  # the workers' start and import are not the survey's
        start = time.perf_counter()
        result = korva.survey(cif, reflections, edge, step_kev=step, client=client, progress=False)
        return time.perf_counter() - start, result
    finally:
        client.close()
        cluster.close()


def timed_loop(cif, reflections, edge, step):
    windows = _survey.energy_windows(edge, _survey.DEFAULT_WINDOW_KEV, step)
    tasks, _ = _survey.plan_tasks(_survey.crystal_files(cif), reflections, windows, (-180.0, 180.0), 0.05)
    start = time.perf_counter()
    rows = [_survey.run_task(t) for t in tasks]
    return time.perf_counter() - start, rows


def main():
    cif, max_index, edge = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    step = float(sys.argv[4]) if len(sys.argv) > 4 else 0.02
    reflections = dict(max_index=max_index, unique=True)
    cores = os.cpu_count() or 1
    counts = sorted({1, 2, 4, cores} & set(range(1, cores + 1)))
    loop_seconds, loop_rows = timed_loop(cif, reflections, edge, step)
    maps = len(loop_rows)
    print(f"survey bench: {os.path.basename(cif)}, unique reflections up to {max_index}, {edge} "
          f"+- {_survey.DEFAULT_WINDOW_KEV} keV in steps of {step} keV: {maps} maps, {cores} cores")
    print(f"  one process, plain loop: {loop_seconds:7.2f} s  {maps / loop_seconds:8.1f} maps/s")
    one = None
    for workers in counts:
        seconds, result = timed_survey(cif, reflections, edge, step, workers)
        assert [r["merit"] for r in result.rows] == [r["merit"] for r in loop_rows], "rows differ from the loop"
        one = one or seconds
        speedup = one / seconds
        print(f"  {workers:3d} workers: {seconds:7.2f} s  {maps / seconds:8.1f} maps/s  speed-up {speedup:5.2f}"
              f"  per worker {speedup / workers:4.2f} (goal 0.8)  against the loop {loop_seconds / seconds:5.2f}")


if __name__ == "__main__":
    main()
