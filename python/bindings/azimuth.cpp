// How psi is measured, in Python: Model.with_azimuth, the model's and the simulation's reference, sense and offset.
#include <pybind11/stl.h>

#include <array>
#include <optional>

#include "common.h"

namespace korva::python {

// Applies the three optional azimuth settings (reference, sense, offset) to a model and shows them
// on the Python Model and Simulation classes. The two argument helpers take the same three
// optionals: one turns them into a new model before a run, the other corrects the frame label of
// the simulation that comes out. add_azimuth creates no class; it adds members to two that the
// module must already hold, so it has to run after the functions that register them.
api::Model with_azimuth_args(const api::Model& model, std::optional<std::array<double, 3>> reference,
                             std::optional<int> psi_sense, std::optional<double> psi_offset) {
  // Presence counts, not the value: psi_offset=0.0 is a given argument and goes through
  // with_azimuth, while three empty optionals return the model as it came.
  if (!reference && !psi_sense && !psi_offset) return model;
  return model.with_azimuth(reference, psi_sense, psi_offset);
}

api::Simulation with_option_source(api::Simulation s, const std::optional<std::array<double, 3>>& reference,
                                   const std::optional<int>& psi_sense, const std::optional<double>& psi_offset) {
  // with_azimuth_args puts the run's arguments into the model, whose frame a simulation then
  // labels "deck"; that label alone is changed here. A label such as 'NeXus' stays even when
  // arguments were given, because psi was then measured in the scan file's frame.
  if ((reference || psi_sense || psi_offset) && s.frame_source == "deck") s.frame_source = "option";
  return s;
}

void add_azimuth_to(py::dict& d, const api::Model& model) {
  const api::Model::Azimuth a = model.azimuth();
  // The py::object around each branch gives the conditional one common type, as a tuple and None
  // are different classes.
  d["reference"] = a.reference ? py::object(py::make_tuple((*a.reference)[0], (*a.reference)[1], (*a.reference)[2]))
                                : py::object(py::none());
  d["psi_sense"] = a.sense;
  d["psi_offset"] = a.offset;
}

namespace {

const char* const kWithAzimuthDoc = R"(A new model whose psi is measured from another azimuthal reference.

psi = 0 where the beams' component perpendicular to h points along that of the reference n
(You 1999, as diffcalc and hkl count it); psi grows with a right-handed rotation of the
crystal about h (psi_sense=1) or the other way (-1); psi_offset is added to every psi. Parts
not given are kept. The deck's primary-reflection line gets the words reference=H/K/L,
psi-sense=, psi-offset=.

Parameters
----------
reference : tuple of float, optional
    (H, K, L) of the reference n, not zero and not parallel to h.
psi_sense : int, optional
    1 or -1.
psi_offset : float, optional
    Degrees, -360 .. 360.

Returns
-------
Model
    The model with the new azimuth.

Raises
------
korva.ValueError
    A reference that is zero or parallel to h, a sense other than 1 or -1, an offset beyond
    -360 .. 360 degrees.)";

py::object reference_of(const std::optional<std::array<double, 3>>& n) {
  return n ? py::object(py::make_tuple((*n)[0], (*n)[1], (*n)[2])) : py::object(py::none());
}

}  // namespace

void add_azimuth(py::module_& m) {
  // Borrowing wraps the class object already in the module without registering it again; attr
  // raises if the name is not there yet.
  auto model = py::reinterpret_borrow<py::class_<api::Model>>(m.attr("Model"));
  model
      .def("with_azimuth", &with_azimuth_args, py::kw_only(), py::arg("reference") = py::none(),
           py::arg("psi_sense") = py::none(), py::arg("psi_offset") = py::none(), kWithAzimuthDoc)
      .def("without_azimuth", &api::Model::without_azimuth,
           R"(A new model with the built-in azimuth rule (no reference, sense 1, offset 0).

Returns
-------
Model
    The model without the words reference=, psi-sense=, psi-offset=.)")
      .def_property_readonly(
          "reference", [](const api::Model& mo) { return reference_of(mo.azimuth().reference); },
          "the azimuthal reference (H, K, L), None for the built-in rule")
      .def_property_readonly(
          "psi_sense", [](const api::Model& mo) { return mo.azimuth().sense; },
          "1: psi grows with a right-handed rotation of the crystal about h; -1: the other way")
      .def_property_readonly(
          "psi_offset", [](const api::Model& mo) { return mo.azimuth().offset; }, "added to every psi, degrees");
  // These properties read what the finished run stored in the simulation, not its model, so they
  // describe the frame its psi values were really measured in.
  auto simulation = py::reinterpret_borrow<py::class_<api::Simulation>>(m.attr("Simulation"));
  simulation
      .def_property_readonly(
          "reference", [](const api::Simulation& s) { return reference_of(s.reference); },
          "the azimuthal reference (H, K, L) psi was measured from, None for the built-in rule")
      .def_readonly("psi_sense", &api::Simulation::psi_sense,
                    "1: psi grew with a right-handed rotation of the crystal about h; -1: the other way")
      .def_readonly("psi_offset", &api::Simulation::psi_offset, "the offset added to every psi, degrees")
      .def_readonly("frame_source", &api::Simulation::frame_source,
                    "where the frame of psi came from: 'built-in', 'deck' (the deck's words, or with_azimuth), "
                    "'option' (reference=, psi_sense= or psi_offset= of this call), 'SPEC #G' or 'NeXus' (the "
                    "measured scan's file)");
}

}  // namespace korva::python
