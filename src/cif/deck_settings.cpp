// Parsing the radiation choice of the command line into deck item 4.
#include "cif/deck_settings.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace korva::cif {

namespace {

// Relative width of a single wavelength given by its value alone.
constexpr double kSingleLineWidth = 0.0003;
// Applied to the parsed line by parse_radiation; choose_dispersion in cif_to_deck.cpp tests the
// same 72 again after adding its words.
constexpr std::size_t kItemWidth = 72;  // characters of deck item 4

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, sep)) parts.push_back(part);
  // getline yields no field after a final separator, so the empty one is added here. "1,1," then
  // has three parts and the empty index is refused; without this, a stray colon after FMONO would
  // go unnoticed.
  if (!s.empty() && s.back() == sep) parts.emplace_back();
  return parts;
}

std::optional<double> positive_number(const std::string& s) {
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(s, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The whole text must be used, which refuses "1.5A", and the finite test refuses "inf" and
  // "nan", which stod accepts.
  if (used != s.size() || !std::isfinite(v) || v <= 0) return std::nullopt;
  return v;
}

// Negative values pass, since Miller indices may be negative; "1.0" fails because stoi stops at
// the point.
std::optional<int> whole_number(const std::string& s) {
  std::size_t used = 0;
  int v = 0;
  try {
    v = std::stoi(s, &used);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (used != s.size()) return std::nullopt;
  return v;
}

std::optional<RadiationChoice> radiation_of(const std::string& text) {
  RadiationChoice r;
  if (text == "Cu" || text == "Mo" || text == "Ag") {
    r.line = text;
    r.tube = true;
    r.wavelength = text == "Cu" ? 1.540598 : text == "Mo" ? 0.7093 : 0.55942;
    return r;
  }
  if (text.compare(0, 5, "sync:") == 0) {
    const std::vector<std::string> p = split(text.substr(5), ':');
    if (p.size() != 4) return std::nullopt;
    const auto lambda = positive_number(p[0]), amono = positive_number(p[1]), fmono = positive_number(p[3]);
    const std::vector<std::string> idx = split(p[2], ',');
    if (!lambda || !amono || !fmono || idx.size() != 3) return std::nullopt;
    const auto h = whole_number(idx[0]), k = whole_number(idx[1]), l = whole_number(idx[2]);
    if (!h || !k || !l || (*h == 0 && *k == 0 && *l == 0)) return std::nullopt;
    // Bragg's law for a cubic monochromator: d is AMONO / sqrt(h²+k²+l²), and sin(theta) is lambda
    // / 2d. For 0.5612, 5.43 and 1 1 1 it is about 0.09. The casts keep the squares of large
    // indices from overflowing int.
    const double sin_theta = std::sqrt(double(*h) * *h + double(*k) * *k + double(*l) * *l) / *amono * *lambda / 2;
    if (sin_theta > 1) return std::nullopt;
    // The leading 1 is the synchrotron indicator; the numbers are copied as typed, so no digits
    // are lost to formatting.
    r.line = "1 " + p[0] + "  " + p[1] + " " + idx[0] + " " + idx[1] + " " + idx[2] + " " + p[3];
    r.synchrotron = true;
    r.wavelength = *lambda;
    return r;
  }
  if (const auto lambda = positive_number(text)) {
    // One wavelength: one triple (wavelength, width, weight), run in one pass. A decimal
    // point keeps "1" or "2" from reading as the synchrotron indicator.
    const std::string value = text.find_first_of(".eE") == std::string::npos ? text + "." : text;
    // "2" gives the line "2. 0.0003 1.".
    std::ostringstream line;
    line << value << ' ' << kSingleLineWidth << " 1.";
    r.line = line.str();
    r.wavelength = *lambda;
    return r;
  }
  return std::nullopt;
}

}  // namespace

// Empty text is a valid choice, while nullopt marks an unknown word; callers must keep the two
// apart.
std::optional<DispersionSource> parse_dispersion(const std::string& text) {
  if (text.empty()) return DispersionSource::Automatic;
  if (text == "xraylib") return DispersionSource::Xraylib;
  if (text == "tables") return DispersionSource::Tables;
  if (text == "none") return DispersionSource::None;
  return std::nullopt;
}

// The default in DeckSettings dereferences the result for "Cu" unchecked, so that text must keep
// parsing.
std::optional<RadiationChoice> parse_radiation(const std::string& text) {
  std::optional<RadiationChoice> r = radiation_of(text);
  // Numbers are kept as typed, so a valid value with many digits can still be too long for the
  // item.
  if (r && r->line.size() > kItemWidth) return std::nullopt;
  return r;
}

}  // namespace korva::cif
