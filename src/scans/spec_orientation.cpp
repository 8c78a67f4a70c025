// The orientation of a SPEC scan from its geometry lines #G0..#G4 and the file's motor mnemonics.
#include "scans/spec_orientation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace korva::scans {

namespace {

constexpr std::size_t kMostGeometryNumbers = 256;  // numbers of a #G line that are read

// Index tables of the geometry arrays (SPEC data format).
constexpr std::size_t kReferenceAt = 3;       // #G0: g_haz g_kaz g_laz
constexpr std::size_t kLatticeNumbers = 6;    // #G1: a b c alpha beta gamma
constexpr std::size_t kReflectionHklAt = 12;  // #G1: g_h0 g_k0 g_l0, then g_h1 g_k1 g_l1
constexpr std::size_t kReflectionAnglesAt = 18;  // #G1: six angles of or0, then six of or1
constexpr std::size_t kReflectionLambdaAt = 30;  // #G1: g_lambda0 g_lambda1
constexpr std::size_t kUNumbers = 32;
constexpr std::size_t kUbNumbers = 9;         // #G3
constexpr std::size_t kLambdaAt = 3;          // #G4: LAMBDA
constexpr std::size_t kFourcAzimuthAt = 7;    // #G4: AZIMUTH (fourc)
constexpr std::size_t kOtherAzimuthAt = 8;    // #G4: AZIMUTH (sixc) or PSI (psic)

enum GeometryLine { G0 = 0, G1 = 1, G3 = 3, G4 = 4 };

// The numbers of a line; none when a field is not a finite number.
std::optional<std::vector<double>> numbers_of(const std::string& text) {
  std::vector<double> v;
  std::istringstream words(text);
  std::string w;
  while (words >> w && v.size() < kMostGeometryNumbers) {
    errno = 0;
    char* end = nullptr;
    const double x = std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0' || !std::isfinite(x)) return std::nullopt;
    v.push_back(x);
  }
  return v;
}

bool all_zero(const std::vector<double>& v, std::size_t from, std::size_t n) {
  return std::all_of(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from + n),
                     [](double x) { return x == 0.0; });
}

template <std::size_t N>
std::array<double, N> take(const std::vector<double>& v, std::size_t from) {
  std::array<double, N> a{};
  std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(from), N, a.begin());
  return a;
}

bool plausible_lattice(const std::array<double, 6>& c) {
  for (std::size_t i = 0; i < 3; ++i)
    if (!(c[i] > 0.0)) return false;
  for (std::size_t i = 3; i < 6; ++i)
    if (!(c[i] > 0.0 && c[i] < 180.0)) return false;
  return true;
}

void read_u(const std::vector<double>& u, ScanOrientation& o) {
  if (u.size() >= kLatticeNumbers && !all_zero(u, 0, kLatticeNumbers)) {
    const auto cell = take<6>(u, 0);
    if (plausible_lattice(cell)) o.lattice = cell;
  }
  if (u.size() < kUNumbers) return;
  for (std::size_t k = 0; k < 2; ++k) {
    OrientationReflection r;
    r.hkl = take<3>(u, kReflectionHklAt + 3 * k);
    r.angles = take<6>(u, kReflectionAnglesAt + 6 * k);
    r.wavelength = u[kReflectionLambdaAt + k];
    if (r.hkl != std::array<double, 3>{}) o.reflections.push_back(r);
  }
  if (u[kReflectionLambdaAt] > 0.0) o.wavelength = u[kReflectionLambdaAt];
}

void read_q(const std::vector<double>& q, ScanOrientation& o) {
  if (q.size() > kLambdaAt && q[kLambdaAt] > 0.0) o.wavelength = q[kLambdaAt];  // at the start of the scan
  const std::size_t at = o.geometry == SpecGeometry::Fourc ? kFourcAzimuthAt : kOtherAzimuthAt;
  if (o.geometry != SpecGeometry::Unknown && q.size() > at) o.logged_azimuth = q[at];
}

// tth th chi phi of a fourc from the start positions, by the mnemonics' order.
std::optional<std::array<double, 4>> fourc_angles(const std::string& mnemonics, const std::string& positions) {
  const auto values = numbers_of(positions);
  if (!values) return std::nullopt;
  std::istringstream in(mnemonics);
  std::vector<std::string> names;
  for (std::string w; in >> w && names.size() < values->size();) names.push_back(w);
  std::array<double, 4> angles{};
  const char* wanted[] = {"tth", "th", "chi", "phi"};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto at = std::find(names.begin(), names.end(), wanted[i]);
    if (at == names.end()) return std::nullopt;
    angles[i] = (*values)[static_cast<std::size_t>(at - names.begin())];
  }
  return angles;
}

bool starts_with_words(const std::string& text, std::initializer_list<const char*> words) {
  std::istringstream in(text);
  std::string w;
  for (const char* want : words)
    if (!(in >> w) || w != want) return false;
  return true;
}

}  // namespace

SpecGeometry spec_geometry(const std::string& mnemonics) {
  if (starts_with_words(mnemonics, {"tth", "th", "chi", "phi"})) return SpecGeometry::Fourc;
  if (starts_with_words(mnemonics, {"del", "th", "chi", "phi", "mu", "gam"})) return SpecGeometry::Sixc;
  if (starts_with_words(mnemonics, {"del", "eta", "chi", "phi", "nu", "mu"})) return SpecGeometry::Psic;
  return SpecGeometry::Unknown;
}

std::optional<ScanOrientation> spec_orientation(const SpecScan& s, std::vector<SpecGeometryProblem>& problems) {
  std::array<std::optional<std::vector<double>>, 5> g;
  std::string lines;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (s.geometry_lines[i] == 0) continue;
    g[i] = numbers_of(s.geometry[i]);
    if (!g[i]) {
      problems.push_back({s.geometry_lines[i], "#G" + std::to_string(i) + " of scan " + std::to_string(s.number) +
                                                   " is not numbers, passed over"});
      continue;
    }
    lines += (lines.empty() ? "" : ", ") + ("#G" + std::to_string(i) + " line " + std::to_string(s.geometry_lines[i]));
  }
  ScanOrientation o;
  o.source = OrientationSource::SpecGeometry;
  o.geometry = spec_geometry(s.mnemonics);
  o.sense = PsiSense::Opposite;  // SPEC counts the azimuth clockwise about h: -psi of You (1999)
  if (g[G1]) read_u(*g[G1], o);
  if (g[G3] && g[G3]->size() >= kUbNumbers && !all_zero(*g[G3], 0, kUbNumbers)) o.ub = take<9>(*g[G3], 0);
  if (g[G0] && g[G0]->size() >= kReferenceAt + 3 && !all_zero(*g[G0], kReferenceAt, 3))
    o.reference = take<3>(*g[G0], kReferenceAt);
  if (g[G4]) read_q(*g[G4], o);
  if (o.geometry == SpecGeometry::Fourc) o.fourc_start = fourc_angles(s.mnemonics, s.positions);
  if (!o.lattice && !o.ub && !o.reference) return std::nullopt;
  o.place = "scan " + std::to_string(s.number) + " (line " + std::to_string(s.line) + "), " + lines;
  return o;
}

}  // namespace korva::scans
