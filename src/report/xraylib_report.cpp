// Report lines of a deck that takes f', f'' and absorption from xraylib.
#include "report/xraylib_report.h"

#include "crystal/scattering.h"
#include "textio/write.h"

namespace korva {

// Energy and wavelength are printed as passed, without deriving one from the other, so they must
// describe the same radiation, such as 8.048 keV and 1.5406 A.
void write_xraylib_dispersion(float kev, float lambda, textio::OutputUnit& out) {
  // The delimiter x is needed because the text contains a bracket followed by a quote, which would
  // end a plain raw string early.
  static const textio::Layout layout(
      R"x(/, " Dispersion f', f'' and absorption from xraylib at", F10.4, " keV (", F8.5, " A)")x");
  textio::write(out, layout, {kev, lambda});
}

void write_xraylib_missing(const std::string& symbol, int z, float kev, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, " xraylib has no f', f'' or absorption for ", A4, " (atomic number", I4, ") at", F10.4, " keV")");
  textio::write(out, layout, {symbol4(symbol), z, kev});
}

// mu is printed without conversion and must be per centimetre: 0.05 per millimetre has to arrive
// as 0.5.
void write_xraylib_absorption(float mu, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(" Linear absorption coefficient (xraylib)               :", F10.3, " cm -1", /, /)");
  textio::write(out, layout, {mu});
}

}  // namespace korva
