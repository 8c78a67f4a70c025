"""The Python package korva for pip: the extension is built by CMake (the tree in $KORVA_BUILD_DIR,
build by default, configured when it is not yet), the pure-Python files come from python/korva.

    pip install --no-build-isolation .
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

TOP = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(os.environ.get("KORVA_BUILD_DIR", TOP / "build"))
if not BUILD.is_absolute():
    BUILD = TOP / BUILD
# setuptools' own files go below the CMake tree (or $KORVA_PIP_WORK), not into the source.
PIP_WORK = pathlib.Path(os.environ.get("KORVA_PIP_WORK", BUILD / "pip"))


def project_version():
    """The version CMakeLists.txt gives the project.

    Returns
    -------
    str
        The version, such as 0.4.0.
    """
    return re.search(r"project\(korva99 VERSION (\S+)", (TOP / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    """Builds korva._core with CMake and copies it where setuptools collects the package."""

    def build_extension(self, ext):
        if not (BUILD / "CMakeCache.txt").exists():
            subprocess.run(["cmake", "-S", str(TOP), "-B", str(BUILD), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                            f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("KORVA_BUILD_JOBS", "4")
        subprocess.run(["cmake", "--build", str(BUILD), "--target", "korva_python", "-j", jobs], check=True)
        built = sorted((BUILD / "python" / "korva").glob("_core*.so"))
        if not built:
            sys.exit(f"setup.py: no extension korva/_core*.so in {BUILD / 'python'} after the CMake build")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)


PIP_WORK.mkdir(parents=True, exist_ok=True)
setup(
    name="korva",
    version=project_version(),
    description="The Renninger (psi) scan of one reflection of a crystal",
    python_requires=">=3.9",
    install_requires=["numpy"],
    packages=["korva"],
    package_dir={"korva": "python/korva"},
    package_data={"korva": ["__init__.pyi", "py.typed"]},
    ext_modules=[Extension("korva._core", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(PIP_WORK / "build")}, "egg_info": {"egg_base": str(PIP_WORK)}},
    zip_safe=False,
)
