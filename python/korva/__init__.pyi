# Type stubs of the package korva (the extension korva._core and the pure-Python layer).
import builtins
from typing import Any, Callable, Dict, List, Optional, Tuple

import numpy as np
import numpy.typing as npt

__version__: str

class Error(Exception): ...
class DeckError(Error): ...
class CifError(Error): ...
class ValueError(Error, builtins.ValueError): ...

class RunError(Error):
    message: str
    report: str
    exit_code: int

class Simulation:
    @property
    def status(self) -> str: ...
    @property
    def exit_code(self) -> int: ...
    @property
    def message(self) -> str: ...
    @property
    def warnings(self) -> List[str]: ...
    @property
    def events(self) -> np.ndarray: ...
    @property
    def psi(self) -> npt.NDArray[np.float64]: ...
    @property
    def calculated(self) -> npt.NDArray[np.float64]: ...
    @property
    def measured(self) -> npt.NDArray[np.float64]: ...
    @property
    def has_measured(self) -> bool: ...
    @property
    def steps_per_degree(self) -> float: ...
    @property
    def psi_shift_deg(self) -> float: ...
    @property
    def primary(self) -> Dict[str, Any]: ...
    @property
    def report(self) -> str: ...
    @property
    def page_text(self) -> str: ...
    @property
    def calculated_text(self) -> str: ...
    @property
    def page_file(self) -> str: ...
    @property
    def calculated_file(self) -> str: ...
    @property
    def measured_file(self) -> str: ...
    def plot(self, ax: Any = None) -> Any: ...
    def _repr_html_(self) -> str: ...

class Model:
    @staticmethod
    def from_deck(path: str) -> Model: ...
    @staticmethod
    def from_text(text: str, folder: str = "") -> Model: ...
    @staticmethod
    def from_cif(
        path: str,
        *,
        hkl: Tuple[int, int, int],
        radiation: str = "Cu",
        psi: Tuple[float, float] = (-180.0, 180.0),
        steps_per_degree: float = 50.0,
        threshold: Optional[float] = None,
        block: str = "",
        folder: str = "",
        dispersion: str = "",
        relative_threshold: float = 0.05,
    ) -> Model: ...
    @property
    def text(self) -> str: ...
    @property
    def path(self) -> str: ...
    @property
    def title(self) -> str: ...
    @property
    def primary(self) -> Tuple[int, int, int]: ...
    @property
    def wavelength(self) -> float: ...
    @property
    def psi_range(self) -> Tuple[float, float]: ...
    @property
    def steps_per_degree(self) -> float: ...
    @property
    def echo(self) -> str: ...
    @property
    def warnings(self) -> List[str]: ...
    @property
    def incident(self) -> float: ...
    def simulate(
        self,
        *,
        psi: Optional[Tuple[float, float]] = None,
        steps_per_degree: Optional[float] = None,
        wavelength: Optional[float] = None,
        energy_kev: Optional[float] = None,
        threads: int = 0,
        measured: str = "",
        write_files: bool = False,
        report_path: str = "",
        max_search: float = ...,
        progress: Optional[Callable[[Dict[str, Any]], Optional[bool]]] = None,
        incident: Optional[float] = None,
    ) -> Simulation: ...
    def fit(
        self,
        *,
        free: List[str] = ["psi0", "scale", "background"],
        range: Optional[Tuple[float, float]] = None,
        counting_time: Optional[float] = None,
        measured: str = "",
        max_iterations: int = 100,
        threads: int = 0,
        page: str = "",
    ) -> Dict[str, Any]: ...
    def energy_map(
        self,
        *,
        energy: Tuple[float, float, float],
        psi: Optional[Tuple[float, float]] = None,
        threshold: Optional[float] = None,
        threads: int = 0,
        threshold_share: float = 0.05,
    ) -> Dict[str, Any]: ...

def run(
    path: str,
    *,
    threads: int = 0,
    measured: str = "",
    write_files: bool = False,
    report_path: str = "",
    progress: Optional[Callable[[Dict[str, Any]], Optional[bool]]] = None,
    incident: Optional[float] = None,
) -> Simulation: ...
def kev_to_angstrom(kev: float) -> float: ...
def angstrom_to_kev(angstrom: float) -> float: ...
