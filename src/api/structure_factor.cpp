// The structure factor of one reflection of a model's crystal, with f', f'' of a chosen source.
#include "api/structure_factor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <gemmi/unitcell.hpp>

#include "cif/cif_crystal.h"
#include "cif/deck_symmetry.h"
#include "cif/type_symbol.h"
#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "crystal/xray_dispersion.h"
#include "run/deck_model.h"
#include "run/run_state.h"

namespace korva::api {

namespace {

// Wavelengths (Angstrom) of the model a crystal's structure factor is computed with.
constexpr double kShortestModelWavelength = 0.01, kLongestModelWavelength = 100;

// Strips spaces only, not tabs, from both ends; an empty or all-space string gives an empty one.
// Table names pass through here before they reach a message or the elements list.
std::string trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Ten significant digits, for error texts and for the radiation option of the deck built from a
// crystal.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", v);
  return text;
}

// f', f'' of every table from the request's source, then the given elements'.
void choose_dispersion(const ScatteringTables& tables, const StructureFactorRequest& r,
                       std::vector<double>& fp, std::vector<double>& fpp) {
  const int n = tables.count();
  // Both lists start at zero, one entry per table. Source None matches neither branch below, so
  // its zeros stay.
  fp.assign(n, 0.0);
  fpp.assign(n, 0.0);
  for (int j = 0; j < n; ++j) {
    if (r.source == DispersionSource::Deck) {
      fp[j] = tables.fjs[j];
      fpp[j] = tables.fj2s[j];
    } else if (r.source == DispersionSource::Xraylib) {
      const auto d = element_dispersion(tables.nor[j], *r.energy_kev);
      if (!d)
        throw ValueError("xraylib has no f', f'' of " + trimmed(tables.atn[j]) + " (Z " + std::to_string(tables.nor[j]) +
                         ") at " + number(*r.energy_kev) + " keV");
      fp[j] = d->fp;
      fpp[j] = d->fpp;
    }
  }
  // Runs after the source loop so that given values replace the source's. If two symbols parse to
  // the same element, the later one in the map's key order wins.
  for (const auto& [symbol, values] : r.given) {
    const auto t = cif::parse_type_symbol(symbol);
    if (!t) throw ValueError("'" + symbol + "' names no element (expected a symbol like Fe)");
    // The finite test is needed besides the limit, since a NaN compares false with 1000 and would
    // pass.
    if (!std::isfinite(values[0]) || !std::isfinite(values[1]) || std::abs(values[0]) > 1000 || std::abs(values[1]) > 1000)
      throw ValueError("f', f'' of " + symbol + " must be finite numbers of at most 1000 electrons");
    bool found = false;
    // No break on a match: tables are compared by atomic number alone, so each table of that
    // element gets the values.
    for (int j = 0; j < n; ++j)
      if (tables.nor[j] == t->z) {
        fp[j] = values[0];
        fpp[j] = values[1];
        found = true;
      }
    if (!found) throw ValueError("the crystal has no " + symbol + " (f', f'' given for it)");
  }
}

void check_request(const StructureFactorRequest& r) {
  for (int index : r.hkl)
    if (std::abs(index) > kMaxReflectionIndex)
      throw ValueError("the indices must lie within +-" + std::to_string(kMaxReflectionIndex) + ", not " +
                       std::to_string(index));
  // Both limits are exclusive, and an energy that is present is checked whatever the source.
  if (r.energy_kev && !(std::isfinite(*r.energy_kev) && *r.energy_kev > 0.1 && *r.energy_kev < 1000))
    throw ValueError("the energy must lie between 0.1 and 1000 keV, not " + number(*r.energy_kev));
  // choose_dispersion dereferences the energy without a test and relies on this check having run.
  if (r.source == DispersionSource::Xraylib && !r.energy_kev)
    throw ValueError("f', f'' from xraylib need the energy (energy_kev)");
}

}  // namespace

// Sums, over the scattering tables, the table's complex factor times its geometric sum. The
// request and the model are checked before the deck's state is touched.
StructureFactorValue structure_factor(const Model& model, const StructureFactorRequest& request) {
  check_request(request);
  if (!model.ok()) throw DeckError(model.problem());
  const RunState& state = *model.deck().state;
  StructureFactorValue v;
  choose_dispersion(state.tables, request, v.f_prime, v.f_double_prime);
  const auto [h, k, l] = request.hkl;
  // The root is 1/d, so d = 2 gives 0.5 and stol 0.25. For 0 0 0 it is 0, and d_spacing stays 0
  // instead of dividing by zero.
  const double d_star = std::sqrt(reciprocal_length_sq(cell_metric(state.cell), h, k, l));
  v.stol = d_star / 2;
  v.d_spacing = d_star > 0 ? 1 / d_star : 0;
  StructureFactorCalculator calculator(state.symmetry, state.atoms, state.tables);
  const std::vector<std::complex<double>> sums = calculator.table_sums(h, k, l, static_cast<float>(v.stol));
  for (int j = 0; j < state.tables.count(); ++j) {
    const double f = table_factor(state.tables.formfa[j], v.f_prime[j], v.stol);
    v.F += std::complex<double>(f, v.f_double_prime[j]) * sums[j];
    v.elements.push_back(trimmed(state.tables.atn[j]));
  }
  return v;
}

StructureFactorValue structure_factor(const Crystal& crystal, const StructureFactorRequest& request) {
  check_request(request);
  if (request.source == DispersionSource::Deck)
    throw ValueError("a crystal has no deck of its own: f', f'' come from xraylib, are given, or are 0");
  const auto [h, k, l] = request.hkl;
  // 0 0 0 has no d-spacing to derive a wavelength from, so 1 0 0 stands in as primary; the request
  // itself still asks for 0 0 0.
  const std::array<int, 3> primary = (h == 0 && k == 0 && l == 0) ? std::array<int, 3>{1, 0, 0} : request.hkl;
  // Any wavelength that reaches the primary makes the same crystal; its d-spacing tells one.
  const gemmi::UnitCell& cell = crystal.cif_crystal().cell;
  const double d = cell.calculate_d({primary[0], primary[1], primary[2]});
  CifOptions options;
  options.hkl = primary;
  // By Bragg's law a wavelength of 1.5 d puts sin(theta) at 0.75. The upper clamp only lowers it:
  // d = 80 gives 100 instead of 120, and sin(theta) 0.625.
  options.radiation = number(std::clamp(1.5 * d, kShortestModelWavelength, kLongestModelWavelength));
  // The deck needs no dispersion of its own, because source Deck was refused above and
  // choose_dispersion fills in f', f''.
  options.dispersion = "none";
  // Here the lower clamp would have lengthened the wavelength, so no model is built; the element
  // and dispersion lists stay empty.
  if (1.5 * d < kShortestModelWavelength) {
    StructureFactorValue beyond;  // beyond the scattering factors' fits: F is 0
    beyond.d_spacing = d;
    beyond.stol = 1 / (2 * d);
    return beyond;
  }
  StructureFactorValue v = structure_factor(model_from_crystal(crystal, options), request);
  // The crystal's own cell in double precision (the deck's holds floats).
  const double d_hkl = h == 0 && k == 0 && l == 0 ? 0.0 : cell.calculate_d({h, k, l});
  v.d_spacing = d_hkl;
  v.stol = d_hkl > 0 ? 1 / (2 * d_hkl) : 0.0;
  // The deck may have its origin moved (to a centre of symmetry); F refers to the crystal's.
  const gemmi::Op::Tran origin = cif::choose_deck_symmetry(crystal.cif_crystal().group, cif::TableGroups()).origin;
  // The origin is in units of 1/DEN, hence the division. A shift of a quarter cell along the first
  // axis with h = 2 gives half a turn and flips the sign of F; the magnitude never changes. The
  // origin must be the one the deck was built with, or the phase is wrong.
  const double turns = (h * origin[0] + k * origin[1] + l * origin[2]) / static_cast<double>(gemmi::Op::DEN);
  v.F *= std::polar(1.0, 2 * M_PI * turns);
  return v;
}

}  // namespace korva::api
