"""The package installed as a user installs it: pip (offline, from the built tree) and make install."""
import importlib.util
import os
import pathlib
import subprocess
import sys
import sysconfig

import pytest

SOURCE = pathlib.Path(os.environ["KORVA_SOURCE_DIR"])
BUILD = pathlib.Path(os.environ["KORVA_CLI"]).resolve().parent
DECK = SOURCE / "examples" / "si222ag2_obs.inp"
FILES = {"__init__.py", "__init__.pyi", "_simulation.py", "py.typed"}


def imported_from(site, tmp_path):
    """Imports korva with only `site` added to the path, from a folder without the source.

    Parameters
    ----------
    site : pathlib.Path
        The folder the package was installed into.
    tmp_path : pathlib.Path
        The working folder of the check.

    Returns
    -------
    list of str
        The package's folder, its version and the repr of a run.
    """
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PYTHONPATH"] = str(site)
    code = f"import korva; print(korva.__file__); print(korva.__version__); print(korva.run({str(DECK)!r}, threads=2))"
    out = subprocess.run([sys.executable, "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert out.returncode == 0, out.stderr
    return out.stdout.splitlines()


def test_pip_installs_the_package_offline(tmp_path):
    # Looked up, not imported: setuptools imported after distutils fails in this process.
    for needed in ("pip", "setuptools"):
        if importlib.util.find_spec(needed) is None:
            pytest.skip(f"{needed} is not installed (Debian's python3-{needed})")
    env = dict(os.environ, KORVA_BUILD_DIR=str(BUILD), KORVA_PIP_WORK=str(tmp_path / "work"))
    site = tmp_path / "site"
    out = subprocess.run([sys.executable, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
                          "--target", str(site), str(SOURCE)], env=env, capture_output=True, text=True)
    assert out.returncode == 0, out.stdout + out.stderr
    package = site / "korva"
    assert FILES <= {p.name for p in package.iterdir()}
    assert len(list(package.glob("_core*.so"))) == 1
    where, version, run = imported_from(site, tmp_path)
    assert pathlib.Path(where).parent == package
    assert run.startswith("<korva.Simulation finished")


def test_make_install_puts_the_package_where_python3_looks(tmp_path):
    env = dict(os.environ, DESTDIR=str(tmp_path / "root"))
    # cmake --install lists what it installed in the build folder; a list it did not have goes again.
    manifest = BUILD / "install_manifest.txt"
    had_manifest = manifest.exists()
    try:
        out = subprocess.run(["cmake", "--install", str(BUILD)], env=env, capture_output=True, text=True)
    finally:
        if not had_manifest:
            manifest.unlink(missing_ok=True)
    assert out.returncode == 0, out.stdout + out.stderr
    platlib = pathlib.Path(sysconfig.get_path("platlib"))
    site = tmp_path / "root" / platlib.relative_to("/")
    assert FILES <= {p.name for p in (site / "korva").iterdir()}
    where, version, run = imported_from(site, tmp_path)
    assert pathlib.Path(where).parent == site / "korva"
    assert run.startswith("<korva.Simulation finished")
