// Model.rocking: the two-beam rocking curve of a model's primary in a perfect crystal plate.
#include <pybind11/stl.h>

#include <array>
#include <optional>
#include <string>
#include <tuple>

#include "api/rocking.h"
#include "common.h"

namespace korva::python {
namespace {

const char* const kRockingDoc = R"(The two-beam rocking curve of the primary in a perfect crystal plate.

Dynamical theory of the primary and its incident wave alone (no other reflection); f', f''
from xraylib at the model's first wavelength (the deck's values when xraylib has none).

Parameters
----------
range : tuple of float, default (-50, 100, 0.1)
    (from, to, step): the deviation from the Bragg angle, microradians.
polarisation : str, default "sigma"
    "sigma" or "pi".
thickness : float, optional
    Plate thickness in micrometres; semi-infinite when not given (a Laue case needs one).
surface : tuple of float, optional
    Indices (h, k, l) of the surface's outward normal; the primary's when not given
    (symmetric Bragg).
absorption : bool, default True
    False: f'' = 0 (a non-absorbing crystal).
debye_waller : bool, default True
    False: the deck's temperature factors left out.

Returns
-------
RockingCurve
    ``dtheta_urad`` and ``reflectivity`` (numpy), the susceptibilities and the curve's numbers.

Raises
------
korva.ValueError
    Impossible options, or a geometry that takes no beam.)";

}  // namespace

void add_dynamical(py::module_& m) {
  py::class_<api::RockingCurve>(m, "RockingCurve", py::dynamic_attr(), "A two-beam rocking curve of a perfect crystal plate.")
      .def_property_readonly(
          "dtheta_urad",
          [](py::object self) {
            return cached(self, "_dtheta", [&] { return read_only(self.cast<const api::RockingCurve&>().dtheta_urad); });
          },
          "deviation from the Bragg angle, microradians (numpy)")
      .def_property_readonly(
          "reflectivity",
          [](py::object self) {
            return cached(self, "_reflectivity",
                          [&] { return read_only(self.cast<const api::RockingCurve&>().reflectivity); });
          },
          "reflected power per unit incident power (numpy)")
      .def_readonly("hkl", &api::RockingCurve::hkl, "the reflection")
      .def_readonly("wavelength", &api::RockingCurve::wavelength, "Angstrom")
      .def_readonly("theta_bragg_deg", &api::RockingCurve::theta_bragg_deg, "kinematic Bragg angle, degrees")
      .def_readonly("polarisation", &api::RockingCurve::polarisation, "sigma or pi")
      .def_readonly("geometry", &api::RockingCurve::geometry, "Bragg or Laue")
      .def_readonly("thickness_um", &api::RockingCurve::thickness_um, "micrometres; 0: semi-infinite")
      .def_readonly("surface", &api::RockingCurve::surface, "indices of the surface's outward normal")
      .def_readonly("asymmetry_deg", &api::RockingCurve::asymmetry_deg, "angle of the planes to the surface")
      .def_readonly("b", &api::RockingCurve::b, "asymmetry factor gamma0 / gammah")
      .def_readonly("gamma0", &api::RockingCurve::gamma0, "direction cosine of the incident beam")
      .def_readonly("gammah", &api::RockingCurve::gammah, "direction cosine of the reflected beam")
      .def_readonly("chi0", &api::RockingCurve::chi0, "susceptibility chi_0")
      .def_readonly("chih", &api::RockingCurve::chih, "susceptibility chi_h")
      .def_readonly("chihbar", &api::RockingCurve::chihbar, "susceptibility chi_-h")
      .def_readonly("f0", &api::RockingCurve::f0, "F(000), electrons")
      .def_readonly("fh", &api::RockingCurve::fh, "F(h), electrons")
      .def_readonly("fhbar", &api::RockingCurve::fhbar, "F(-h), electrons")
      .def_readonly("dispersion", &api::RockingCurve::dispersion, "where f', f'' come from: xraylib or deck")
      .def_readonly("darwin_width_urad", &api::RockingCurve::darwin_width_urad,
                    "2 delta of the thick non-absorbing crystal, microradians")
      .def_readonly("refraction_shift_urad", &api::RockingCurve::refraction_shift_urad,
                    "centre of the total-reflection range, microradians")
      .def_readonly("extinction_depth_um", &api::RockingCurve::extinction_depth_um,
                    "1/e amplitude depth (Bragg) or extinction length (Laue), micrometres")
      .def_readonly("peak_reflectivity", &api::RockingCurve::peak_reflectivity, "largest reflectivity of the curve")
      .def_readonly("peak_urad", &api::RockingCurve::peak_urad, "where it is, microradians")
      .def_readonly("fwhm_urad", &api::RockingCurve::fwhm_urad, "full width at half maximum; 0 beyond the range")
      .def_readonly("integrated_urad", &api::RockingCurve::integrated_urad,
                    "integral of the reflectivity over the range, microradians")
      .def("summary", &api::rocking_summary, "the curve's numbers as `korva rocking` prints them")
      .def("to_csv", &api::write_rocking_csv, py::arg("path"), "writes dtheta_urad, reflectivity whole to the file");

  auto model = py::reinterpret_borrow<py::class_<api::Model>>(m.attr("Model"));
  model.def(
      "rocking",
      [](const api::Model& self, std::tuple<double, double, double> range, const std::string& polarisation,
         std::optional<double> thickness, std::optional<std::array<double, 3>> surface, bool absorption,
         bool debye_waller) {
        api::RockingOptions o;
        o.range = {std::get<0>(range), std::get<1>(range), std::get<2>(range)};
        o.polarisation = polarisation;
        o.thickness_um = thickness;
        o.surface = surface;
        o.absorption = absorption;
        o.debye_waller = debye_waller;
        py::gil_scoped_release release;
        return api::rocking_curve(self, o);
      },
      py::kw_only(), py::arg("range") = std::make_tuple(-50.0, 100.0, 0.1), py::arg("polarisation") = "sigma",
      py::arg("thickness") = py::none(), py::arg("surface") = py::none(), py::arg("absorption") = true,
      py::arg("debye_waller") = true, kRockingDoc);
}

}  // namespace korva::python
