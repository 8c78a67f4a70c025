// Model.with_(...): a new model with deck items rewritten, by keyword.
#include <pybind11/stl.h>

#include "common.h"

namespace korva::python {

namespace {

// The keywords of Model.with_, in the order they are applied.
const char* const kChangeNames[] = {"psi", "steps_per_degree", "wavelength", "energy_kev", "incident",
                                    "diverp", "divers", "crystal_radius", "block_radius", "mosaic",
                                    "threshold", "relative_threshold", "interference", "orientation",
                                    "reference", "psi_sense", "psi_offset"};

// Joins the keywords for the error message; the separator is added only once s holds something,
// giving "psi, steps_per_degree, ..." without a leading comma.
std::string change_names() {
  std::string s;
  for (const char* n : kChangeNames) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

// Starts from the model's own beam and overwrites the fields that were named, so the others keep
// their values and all changes go through a single with_beam. With none named, the model is
// returned without a rewrite.
api::Model with_beam_values(const api::Model& m, const py::dict& c) {
  api::Model::Beam b = m.beam();
  bool changed = false;
  // A key that is present must hold a number: None fails in the cast and does not count as left
  // out.
  auto take = [&](const char* name, double& field) {
    if (!c.contains(name)) return;
    field = c[name].cast<double>();
    changed = true;
  };
  take("diverp", b.diverp);
  take("divers", b.divers);
  take("crystal_radius", b.crystal_radius);
  take("block_radius", b.block_radius);
  take("mosaic", b.eta);
  return changed ? m.with_beam(b) : m;
}

// A new keyword needs both an entry in kChangeNames and a step below. Listed without a step, it
// would be accepted and do nothing.
api::Model with_changes(const api::Model& model, const py::dict& c) {
  // Checks the keys before anything is applied. The steps below only ask for names they know, so a
  // misspelt "mosiac" would otherwise be ignored in silence.
  for (auto item : c) {
    const std::string key = item.first.cast<std::string>();
    bool known = false;
    for (const char* n : kChangeNames) known = known || key == n;
    if (!known) throw api::ValueError("Model.with_ has no keyword '" + key + "' (expected " + change_names() + ")");
  }
  if (c.contains("threshold") && c.contains("relative_threshold"))
    throw api::ValueError("give threshold (counts per second) or relative_threshold (a share), not both");
  api::Model m = model;
  if (c.contains("psi")) {
    const auto psi = c["psi"].cast<std::pair<double, double>>();
    m = m.with_psi_range(psi.first, psi.second);
  }
  if (c.contains("steps_per_degree")) m = m.with_steps_per_degree(c["steps_per_degree"].cast<double>());
  if (c.contains("wavelength")) m = m.with_wavelength(c["wavelength"].cast<double>());
  if (c.contains("energy_kev")) m = m.with_energy_kev(c["energy_kev"].cast<double>());
  if (c.contains("incident")) m = m.with_incident(c["incident"].cast<double>());
  m = with_beam_values(m, c);
  // The flag tells how the number is meant: false for counts per second, true for a share.
  if (c.contains("threshold")) m = m.with_threshold(c["threshold"].cast<double>(), false);
  if (c.contains("relative_threshold")) m = m.with_threshold(c["relative_threshold"].cast<double>(), true);
  if (c.contains("interference")) m = m.with_interference(c["interference"].cast<bool>());
  if (c.contains("orientation")) {
    // Takes three rows of three and flattens them row by row, so rows[1][0] becomes the fourth
    // value.
    const auto rows = c["orientation"].cast<std::array<std::array<double, 3>, 3>>();
    m = m.with_orientation({rows[0][0], rows[0][1], rows[0][2], rows[1][0], rows[1][1], rows[1][2], rows[2][0],
                            rows[2][1], rows[2][2]});
  }
  // The three go into one with_azimuth call; a key that is absent, or given as None, becomes an
  // empty optional.
  if (c.contains("reference") || c.contains("psi_sense") || c.contains("psi_offset")) {
    auto get = [&](const char* key) { return c.contains(key) ? py::object(c[key]) : py::object(py::none()); };
    m = m.with_azimuth(get("reference").cast<std::optional<std::array<double, 3>>>(),
                       get("psi_sense").cast<std::optional<int>>(), get("psi_offset").cast<std::optional<double>>());
  }
  return m;
}

}  // namespace

void add_model_changes(py::module_& m) {
  m.def("_model_with", &with_changes, py::arg("model"), py::arg("changes"));
}

}  // namespace korva::python
