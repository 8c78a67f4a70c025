// The extension korva._core under the Python package korva: each topic adds its names.
#include "common.h"

namespace py = pybind11;

#ifndef KORVA_VERSION
#define KORVA_VERSION "unknown"
#endif

PYBIND11_MODULE(_core, m) {
  m.doc() = "The compiled part of the package korva (import korva, not this module).";
  m.attr("__version__") = KORVA_VERSION;
  // The classes, exceptions and signatures name the package (korva.Simulation), where the
  // names are used; the module's own name comes back at the end.
  const py::object own_name = m.attr("__name__");
  m.attr("__name__") = "korva";
  korva::python::add_errors(m);
  korva::python::add_diagnostics(m);
  korva::python::add_simulation(m);
  korva::python::add_model(m);
  korva::python::add_fit(m);
  korva::python::add_energy_map(m);
  korva::python::add_crystal(m);
  korva::python::add_model_changes(m);
  korva::python::add_files(m);
  korva::python::add_azimuth(m);
  korva::python::add_energy_scan(m);
  korva::python::add_glitches(m);
  korva::python::add_orientation(m);
  korva::python::add_dynamical(m);
  m.attr("__name__") = own_name;
}
