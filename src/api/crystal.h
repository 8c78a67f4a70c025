// A crystal as values: cell, space group and atom sites, made by hand or read from a CIF.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/model.h"

namespace korva::cif {
struct CifCrystal;
}

namespace korva::api {

// One atom site of the asymmetric unit.
struct AtomSite {
  std::string element;               // element or type symbol: "Fe", "Fe3+", "O2-"
  std::array<double, 3> xyz{};       // fractional coordinates
  double occupancy = 1.0;
  double u_iso = 0.0;                // isotropic displacement U, Angstrom^2 (0: none)
  std::string label;                 // empty: the element with its number in the list
};

// A crystal a model can be made from. Copies are cheap and share the values; a Crystal
// never changes once made.
class Crystal {
public:
  // cell: a, b, c (Angstrom), alpha, beta, gamma (degrees); space_group: an H-M symbol
  // ("F d -3 m", "P 21/c"), a Hall symbol or the number 1..230 as text. Throws ValueError for
  // a value that is no crystal (an edge or angle out of range, an unknown element or group,
  // a coordinate that is not finite, an occupancy outside 0..1, ...).
  static Crystal from_values(const std::array<double, 6>& cell, const std::string& space_group,
                             const std::vector<AtomSite>& sites, const std::string& title = "");
  // The crystal of a CIF's data block (the first with atom sites when block is empty).
  // Throws CifError.
  static Crystal from_cif(const std::string& path, const std::string& block = "");

  std::array<double, 6> cell() const;
  std::string space_group() const;    // the group's symbol, or the item it came from
  std::vector<AtomSite> sites() const;
  std::string title() const;
  const cif::CifCrystal& cif_crystal() const;  // for the layers below the interface

  // Every value of the crystal as text, exact (for pickling and sending it to another
  // process), and the crystal back from that text. Throws ValueError for a text that is not
  // one of these.
  std::string serialized() const;
  static Crystal deserialized(const std::string& text);

private:
  std::shared_ptr<const cif::CifCrystal> data_;
  explicit Crystal(std::shared_ptr<const cif::CifCrystal> data);
};

// The deck `korva from-cif` would write for the crystal, and the model of it (placed in
// `folder` for the deck's relative file names). Throws CifError, ValueError or DeckError.
CifDeck deck_from_crystal(const Crystal& crystal, const CifOptions& options);
Model model_from_crystal(const Crystal& crystal, const CifOptions& options, const std::string& folder = "");

}  // namespace korva::api
