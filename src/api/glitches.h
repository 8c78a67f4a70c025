// The glitches of a double-crystal monochromator as the interface gives them: one or two
// crystals of a built-in kind at their beam azimuths, every glitch of an energy range, the
// relative I0 and the choice of a mounting azimuth.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "engine/glitch_spectrum.h"

namespace korva::api {

// The bounds of a request (what is refused, with a message, beyond them).
inline constexpr double kMinGlitchKev = 1, kMaxGlitchKev = 60;
inline constexpr std::size_t kMaxGlitchEnergies = 2'000'000;   // points of the I0 curve
inline constexpr std::size_t kMaxGlitchAzimuths = 100'000;
inline constexpr double kMaxGlitchScale = 0.05;                 // |s|

struct GlitchOptions {
  std::string crystal = "Si";              // Si, Ge, C (diamond)
  std::optional<double> lattice;           // Angstrom; default the kind's
  std::array<int, 3> hkl{1, 1, 1};         // the monochromator reflection
  std::array<int, 3> reference{1, 0, -1}; // the direction of phi = 0 (its part normal to h)
  std::vector<double> azimuth{0.0};        // beam azimuth of each crystal, degrees (one or two)
  bool channel_cut = false;                // one lattice: one azimuth, crystal 2 glitches with crystal 1
  double kev_from = 0, kev_to = 0, kev_step = 0;  // keV; the I0 curve at these energies
  double scale = 0;                        // energies as measured are E / (1 + s)
  double divergence_urad = 0;              // the beam's full spread in the scattering plane, microradians
  std::optional<std::array<double, 3>> scan_azimuth;  // FROM, TO, STEP in degrees
  int threads = 0;
  std::string csv_path;        // one row per glitch; empty: none
  std::string scan_csv_path;   // one row per azimuth of the scan; empty: none
  std::string page_path;       // the PostScript page; empty: none
  bool convert_page = true;
  std::vector<std::string> inputs;  // files read: never replaced by an output
};

struct GlitchResult {
  bool ok = false;
  std::string error;
  std::string crystal;             // the kind's name
  double lattice = 0;              // Angstrom
  std::vector<Glitch> glitches;    // by energy
  std::vector<double> kev, flux;   // the relative I0 curve
  std::optional<AzimuthScan> scan;
  std::vector<std::string> written;
  std::string note;                // what failed in the page conversion
};

// What is wrong with the options (one line naming the value and what is expected); empty when
// nothing is.
std::string glitch_options_problem(const GlitchOptions& options);

GlitchResult glitches(const GlitchOptions& options);

// The CSV texts: one row per glitch; one row per azimuth of a scan.
std::string glitch_csv(const GlitchResult& result);
std::string azimuth_scan_csv(const AzimuthScan& scan);

}  // namespace korva::api
