// The orientation a measured-scan file records, as Simulation._measured_orientation (a dict or None).
#include "common.h"

namespace korva::python {

namespace {

// Builds a Python dict from the orientation held in a simulation and hangs it on the already
// registered Simulation class as a read-only property. Optional parts that are absent become None
// through two small converters, so the dict has the same keys whatever the file recorded. The
// class must be on the module before add_orientation is called.
template <std::size_t N>
py::object numbers(const std::optional<std::array<double, N>>& v) {
  if (!v) return py::none();
  py::list l;
  for (double x : *v) l.append(x);
  return py::object(std::move(l));
}

py::object optional_number(const std::optional<double>& v) { return v ? py::object(py::float_(*v)) : py::none(); }

py::object orientation_dict(const api::Simulation& s) {
  if (!s.measured_orientation) return py::none();
  const api::MeasuredOrientation& o = *s.measured_orientation;
  py::dict d;
  d["source"] = o.source;
  d["place"] = o.place;
  d["geometry"] = o.geometry;
  d["lattice"] = numbers(o.lattice);
  d["wavelength"] = optional_number(o.wavelength);
  d["ub"] = numbers(o.ub);
  d["u"] = numbers(o.u);
  py::list reflections;
  for (const api::OrientationReflection& r : o.reflections) {
    py::dict x;
    // hkl is a plain array, not an optional one; the wrapping only lets the same converter serve
    // it, so it comes out as a list.
    x["hkl"] = numbers(std::optional(r.hkl));
    x["angles"] = numbers(std::optional(r.angles));
    x["wavelength"] = r.wavelength;
    reflections.append(x);
  }
  d["reflections"] = reflections;
  d["reference"] = numbers(o.reference);
  d["logged_psi"] = optional_number(o.logged_psi);
  d["psi_sense"] = o.psi_sense;
  d["psi_offset"] = o.psi_offset;
  d["lattice_differs"] = o.lattice_differs;
  d["wavelength_differs"] = o.wavelength_differs;
  return py::object(std::move(d));
}

}  // namespace

void add_orientation(py::module_& m) {
  // Looks the class up by name on the module and extends it in place.
  auto simulation = py::reinterpret_borrow<py::class_<api::Simulation>>(m.attr("Simulation"));
  simulation.def_property_readonly("_measured_orientation", &orientation_dict,
                                   "the measured-scan file's orientation as a dict, or None");
}

}  // namespace korva::python
