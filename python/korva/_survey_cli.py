"""korva survey: the command line of a survey (``korva survey --help``; also ``python3 -m korva._survey_cli``)."""
from __future__ import annotations

import argparse
import os
import sys
from typing import List, Optional

DESCRIPTION = """\
Surveys crystals for azimuths free of multiple-diffraction events: for every crystal (CIF),
reflection and energy window, the psi-energy map as `korva map` computes it, its free azimuth
windows (widest first, with their least distance to an event), the strongest contaminating
events and the primary's intensity. The maps run on a dask.distributed cluster: a local one
with one worker process per core, or the scheduler given by --scheduler."""

EPILOG = """\
Exit status: 0 every map made, 1 some maps failed (each is a row with its message), 2 the
command line or an input is wrong, 130 interrupted (the maps done are kept in the --hdf5
file: run the same command again to resume).
Example: korva survey examples/cif/yig.cif --max-index 4 --edge "Fe K" --csv yig.csv"""


def _numbers(text: str, count: int, form: str):
    parts = text.split(":")
    if len(parts) != count:
        raise argparse.ArgumentTypeError(f"{text!r}: expected {form}")
    try:
        return tuple(float(p) for p in parts)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r}: expected {count} numbers {form}") from None


def _range(text: str):
    return _numbers(text, 3, "FROM:TO:STEP")


def _psi(text: str):
    return _numbers(text, 2, "A:B in degrees")


def parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="korva survey", description=DESCRIPTION, epilog=EPILOG,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("cifs", nargs="+", metavar="CIFS", help="CIF files and folders of CIF files")
    p.add_argument("--max-index", type=int, default=None, metavar="N",
                   help="every reflection with |h|, |k|, |l| <= N (forbidden ones included and flagged)")
    p.add_argument("--hkl", nargs=3, type=int, action="append", metavar=("H", "K", "L"),
                   help="a reflection (repeat for more); in place of --max-index")
    p.add_argument("--unique", action="store_true",
                   help="one reflection of each set equivalent by the crystal's Laue group")
    p.add_argument("--max-stol", type=float, default=None, metavar="S",
                   help="reflections up to sin(theta)/lambda = S (1/Angstrom)")
    p.add_argument("--edge", action="append", default=[], metavar="EDGE",
                   help='an absorption edge like "Fe K" or "Ta L3" (repeat for more), from xraylib')
    p.add_argument("--window", type=float, default=0.2, metavar="KEV",
                   help="half width of the energy window around an edge (default 0.2 keV)")
    p.add_argument("--step", type=float, default=0.01, metavar="KEV",
                   help="energy step around an edge (default 0.01 keV)")
    p.add_argument("--energy", type=_range, action="append", default=[], metavar="FROM:TO:STEP",
                   help="an energy range in keV (repeat for more)")
    p.add_argument("--psi", type=_psi, default=(-180.0, 180.0), metavar="A:B",
                   help="the psi window in degrees (default -180:180)")
    p.add_argument("--threshold-share", type=float, default=0.05, metavar="X",
                   help="events weaker than X times the map's strongest do not count (default 0.05)")
    p.add_argument("--reference", nargs=3, type=float, metavar=("H", "K", "L"),
                   help="the azimuthal reference that sets psi = 0 (as for korva map; default: the built-in rule)")
    p.add_argument("--psi-sense", type=int, choices=(1, -1), default=1,
                   help="1: psi grows with a right-handed rotation about h; -1: the other way")
    p.add_argument("--csv", metavar="FILE", help="the table as CSV")
    p.add_argument("--hdf5", metavar="FILE",
                   help="the result as HDF5; also the resume file: the maps done are kept there")
    p.add_argument("--page", metavar="FILE", help="the summary page (PNG or PDF by the extension)")
    p.add_argument("--scheduler", metavar="ADDRESS",
                   help="a dask.distributed scheduler (tcp://host:8786) in place of a local cluster")
    p.add_argument("--workers", type=int, default=None, metavar="N",
                   help="worker processes of the local cluster (default: every core)")
    p.add_argument("--block", type=int, default=None, metavar="N",
                   help="maps per Dask task (default: several tasks per worker, at most 16 maps each)")
    p.add_argument("--checkpoint", type=float, default=10.0, metavar="SECONDS",
                   help="how often the --hdf5 file is rewritten while the survey runs (default 10 s)")
    p.add_argument("--quiet", action="store_true", help="no progress bar")
    return p


def _output_problem(name: Optional[str]) -> str:
    """Why an output cannot be written (checked before the survey starts), or empty."""
    if not name:
        return ""
    if os.path.isdir(name):
        return "is a folder; expected a file name"
    folder = os.path.dirname(os.path.abspath(name))
    if not os.path.isdir(folder):
        return f"its folder {folder} does not exist"
    if not os.access(folder, os.W_OK) and not (os.path.exists(name) and os.access(name, os.W_OK)):
        return f"its folder {folder} cannot be written"
    return ""


def main(argv: Optional[List[str]] = None) -> int:
    args = parser().parse_args(argv)
    import korva

    if args.hkl and args.max_index is not None:
        print("korva survey: give either --max-index or --hkl, not both", file=sys.stderr)
        return 2
    if args.hkl:
        reflections = [tuple(h) for h in args.hkl]
    else:
        reflections = {"max_index": args.max_index if args.max_index is not None else 2, "unique": args.unique}
        if args.max_stol is not None:
            reflections["max_stol"] = args.max_stol
    energies = list(args.edge) + list(args.energy)
    if not energies:
        print('korva survey: no energies; give --edge "Fe K" or --energy FROM:TO:STEP', file=sys.stderr)
        return 2
    for name in (args.csv, args.page, args.hdf5):
        problem = _output_problem(name)
        if problem:
            print(f"korva survey: {name}: {problem}", file=sys.stderr)
            return 2
    client = None
    try:
        if args.scheduler:
            from dask.distributed import Client

            client = Client(args.scheduler)
        result = korva.survey(args.cifs, reflections, energies, window_kev=args.window, step_kev=args.step,
                              psi=args.psi, threshold_share=args.threshold_share, client=client,
                              reference=tuple(args.reference) if args.reference else None, psi_sense=args.psi_sense,
                              workers=args.workers, block=args.block, hdf5=args.hdf5,
                              progress=False if args.quiet else None, checkpoint_seconds=args.checkpoint)
    except korva.Error as error:
        print(f"korva survey: {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        kept = f"; the maps done are in {args.hdf5}: run the same command to resume" if args.hdf5 else ""
        print(f"korva survey: interrupted{kept}", file=sys.stderr)
        return 130
    except OSError as error:
        print(f"korva survey: {error}", file=sys.stderr)
        return 2
    finally:
        if client is not None:
            client.close()
    print(result)
    print(result.summary())
    for row in result.failures:
        print(f"failed: {row['crystal']} {row['h']} {row['k']} {row['l']}: {row['message']}", file=sys.stderr)
    written = []
    try:
        if args.csv:
            result.to_csv(args.csv)
            written.append(f"table:   {args.csv}")
        if args.page:
            result.save_page(args.page)
            written.append(f"page:    {args.page}")
    except korva.Error as error:
        print(f"korva survey: {error}", file=sys.stderr)
        return 2
    if args.hdf5:
        written.append(f"HDF5:    {args.hdf5}")
    for line in written:
        print(line)
    return 1 if result.failures else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except BrokenPipeError:  # the table's reader went away (korva survey ... | head)
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        sys.exit(141)
