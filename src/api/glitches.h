// The glitches of a double-crystal monochromator as the interface gives them: one or two
// crystals of a built-in kind or of a crystal structure at their beam azimuths, every glitch of an energy range, the
// relative I0 and the choice of a mounting azimuth.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "api/crystal.h"
#include "engine/glitch_spectrum.h"

namespace korva::api {

// The bounds of a request (what is refused, with a message, beyond them).
inline constexpr double kMinGlitchKev = 1, kMaxGlitchKev = 60;
inline constexpr std::size_t kMaxGlitchEnergies = 2'000'000;   // points of the I0 curve
inline constexpr std::size_t kMaxGlitchAzimuths = 100'000;
inline constexpr double kMaxGlitchScale = 0.05;                 // |s|

struct GlitchOptions {
  std::string crystal = "Si";              // Si, Ge, C (diamond); with `structure` its name
  // A crystal structure (a CIF's) in place of a built-in kind: its cell's metric and the
  // structure factors of its reflections; `lattice` is then not taken.
  std::optional<Crystal> structure;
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

// The monochromator crystal of the options: the built-in kind at its lattice constant, or the
// structure with its reflections tabled up to kev_max (keV); none, with the error, for a
// reflection the crystal does not have, a reference parallel to it or energies below its
// cut-off, or a structure of too many reflections.
std::optional<MonoCrystal> glitch_crystal(const GlitchOptions& options, double kev_max, std::string& error);

// Sets the options' crystal from a name: a built-in kind (Si, Ge, C, diamond), else a CIF file
// whose structure (its first data block with atom sites) is read and named by the file's stem.
// Throws CifError for a file that cannot be read as a CIF crystal.
void choose_glitch_crystal(GlitchOptions& options, const std::string& name);

GlitchResult glitches(const GlitchOptions& options);

// The CSV texts: one row per glitch; one row per azimuth of a scan.
std::string glitch_csv(const GlitchResult& result);
std::string azimuth_scan_csv(const AzimuthScan& scan);

}  // namespace korva::api
