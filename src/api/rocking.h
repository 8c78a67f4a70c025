// Two-beam rocking curves of the deck's primary reflection in a perfect crystal plate.
#pragma once
#include <array>
#include <complex>
#include <optional>
#include <string>
#include <vector>

#include "api/model.h"

namespace korva::api {

// A range FROM:TO:STEP (microradians); the steps are FROM, FROM + STEP, ... up to TO.
struct AngleRange {
  double from = -50, to = 100, step = 0.1;
};

// Largest number of points a rocking curve or a rocking range takes.
inline constexpr std::size_t kMaxRockingPoints = 10'000'000;

struct RockingOptions {
  AngleRange range;
  std::string polarisation = "sigma";         // "sigma" or "pi"
  std::optional<double> thickness_um;          // none: semi-infinite
  std::optional<std::array<double, 3>> surface;  // outward normal's indices; none: the primary's (symmetric Bragg)
  bool absorption = true;                       // false: f'' = 0
  bool debye_waller = true;                     // false: no temperature factors
  bool four_n = false;                          // true: the 4N x 4N form at every angle (automatic where a wave grazes)
};

struct RockingCurve {
  std::vector<double> dtheta_urad, reflectivity;
  std::array<int, 3> hkl{};
  double wavelength = 0;           // Angstrom
  double theta_bragg_deg = 0;      // kinematic Bragg angle
  std::string polarisation;        // "sigma" or "pi"
  std::string geometry;            // "Bragg" or "Laue"
  double thickness_um = 0;         // 0: semi-infinite
  std::array<double, 3> surface{};
  double asymmetry_deg = 0;        // angle of the planes to the surface
  double b = -1;                   // asymmetry factor gamma0 / gammah
  double gamma0 = 0, gammah = 0;
  std::complex<double> chi0, chih, chihbar;
  std::complex<double> f0, fh, fhbar;  // structure factors, electrons
  std::string dispersion;          // where f', f'' come from: "xraylib" or "deck"
  double darwin_width_urad = 0, refraction_shift_urad = 0, extinction_depth_um = 0;
  double peak_reflectivity = 0, peak_urad = 0, fwhm_urad = 0, integrated_urad = 0;
};

// The values of FROM:TO:STEP; ValueError for a range that is not one (names the text).
std::vector<double> range_values(const AngleRange& range);
// "FROM:TO:STEP" read; ValueError naming the text otherwise.
AngleRange parse_range(const std::string& text);

// The curve of the deck's primary. ValueError for impossible options or a geometry that takes
// no beam, DeckError when the deck did not read.
RockingCurve rocking_curve(const Model& model, const RockingOptions& options);

// The CSV of a curve: the header `dtheta_urad,reflectivity` and one line per point.
std::string rocking_csv(const RockingCurve& curve);
// The same written whole to `path`; Error naming the file when it cannot be written.
void write_rocking_csv(const RockingCurve& curve, const std::string& path);
// The numbers of a curve as the command prints them, one per line.
std::string rocking_summary(const RockingCurve& curve);

}  // namespace korva::api
