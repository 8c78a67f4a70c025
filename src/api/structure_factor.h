// The structure factor of one reflection of a model's crystal, with f', f'' of a chosen source.
#pragma once
#include <array>
#include <complex>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/crystal.h"
#include "api/model.h"

namespace korva::api {

// Where f' and f'' come from.
enum class DispersionSource {
  Xraylib,  // xraylib at the energy (the energy is then required)
  Deck,     // the deck's own values (those of its radiation)
  None      // 0: f0 alone
};

struct StructureFactorRequest {
  std::array<int, 3> hkl{};
  std::optional<double> energy_kev;   // keV, for xraylib
  DispersionSource source = DispersionSource::Xraylib;
  // f', f'' (electrons) of elements given by symbol ("Fe"), in place of the source's.
  std::map<std::string, std::array<double, 2>> given;
};

struct StructureFactorValue {
  std::complex<double> F;            // electrons, f = f0 + f' + i f'' (f'' > 0 absorbs)
  double d_spacing = 0;              // Angstrom (0 for 0 0 0)
  double stol = 0;                   // sin(theta)/lambda, 1/Angstrom
  // Per scattering table of the crystal: the element and the f', f'' used (electrons).
  std::vector<std::string> elements;
  std::vector<double> f_prime, f_double_prime;
};

// Throws ValueError for an index beyond the calculator's range, an energy that is not a
// finite number above 0, xraylib without an energy or without a value for an element, and a
// given element the crystal does not have.
StructureFactorValue structure_factor(const Model& model, const StructureFactorRequest& request);
// The same for a crystal; it has no deck, so the source Deck is refused (ValueError).
StructureFactorValue structure_factor(const Crystal& crystal, const StructureFactorRequest& request);

}  // namespace korva::api
