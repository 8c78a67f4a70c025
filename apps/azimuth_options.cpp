// The options that set how psi is measured (--reference, --psi-sense, --psi-offset), for every command that runs the engine.
#include "azimuth_options.h"

#include <array>

namespace korva {

// Binds the three azimuth options to an AzimuthOptions and later turns its fields into a model.
// CLI11 writes into o while it parses, so o must outlive the parsing, and with_azimuth_options has
// something to read only after it. An option left out leaves its field empty, so --psi-offset 0
// still counts as given.
void add_azimuth_options(CLI::App& app, AzimuthOptions& o) {
  app.add_option("--reference", o.reference,
                 "H K L: the azimuthal reference n; psi = 0 where the beams' component perpendicular to h points "
                 "along that of n (You 1999, as diffcalc and hkl count it). Default: the deck's reference=, else "
                 "the frame of the measured scan's file (SPEC #G0), else the built-in rule (see docs/azimuth.md)")
      ->expected(3);
  app.add_option("--psi-sense", o.sense,
                 "1: psi grows with a right-handed rotation of the crystal about h; -1: the other way (SPEC's "
                 "fourc and psic count so)")
      ->check(CLI::IsMember({1, -1}));
  app.add_option("--psi-offset", o.offset, "DEG: added to every psi, -360 to 360 degrees")
      ->check(CLI::Range(-360.0, 360.0));
}

api::Model with_azimuth_options(const api::Model& model, const AzimuthOptions& o) {
  if (o.reference.empty() && !o.sense && !o.offset) return model;
  std::optional<std::array<double, 3>> reference;
  // Left unset when --reference was not given, so --psi-offset 10 alone hands over the offset and
  // no reference.
  if (o.reference.size() == 3) reference = std::array<double, 3>{o.reference[0], o.reference[1], o.reference[2]};
  return model.with_azimuth(reference, o.sense, o.offset);
}

}  // namespace korva
