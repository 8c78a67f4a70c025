// The polarisation options of a run or a map: the incident polarisation, an analyser or one
// channel, read from their texts in one place and applied to the deck's beam.
#include "run/polarisation_option.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace korva {

namespace {

constexpr double kPiExact = 3.141592653589793;
// The bound itself is allowed: 360 and -360 read, 360.5 does not.
constexpr double kMaxAngleDeg = 360;        // linear angles and eta, in magnitude
constexpr double kStokesTolerance = 1e-9;  // rounding of a degree of polarisation given as 1
// read_analyser compares strictly, so 0 and 90 are refused. An angle derived from a spacing gets
// the same open range from the sine check in apply_polarisation.
constexpr double kMinAnalyserTheta = 0, kMaxAnalyserTheta = 90;  // degrees, exclusive

std::string lower_trimmed(std::string_view text) {
  std::string s;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char c : text) s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto first = s.find_first_not_of(" \t");
  // A text of blanks only must stop here, since substr with npos as its start would throw.
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Takes the text only when the whole of it is one number, with blanks allowed around it: "45 "
// reads, "45x" does not. An overflow such as 1e999 becomes infinite in strtod and is refused
// together with inf and nan.
std::optional<double> finite_number(const std::string& text) {
  // Without this check a blank text would pass as 0: strtod converts nothing and leaves end at the
  // start, and the loop over blanks then reaches the terminator.
  if (text.empty() || text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0' || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Gives at least one part, so callers may use parts[0] unchecked. Empty parts are kept: "45,"
// gives two and "1,,0" gives three, and the empty one then fails in finite_number.
std::vector<std::string> comma_parts(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// The option's text in a message, shortened when it is long.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShown = 60;
  if (text.size() <= kShown) return "'" + std::string(text) + "'";
  return "'" + std::string(text.substr(0, kShown)) + "...'";
}

// Tries the names first, then one number as an angle, then three numbers as Stokes parameters. Two
// parts or more than three fall through to the message. The problem is set only on failure, and it
// quotes the text as given, not the lowered copy.
std::optional<Stokes> read_incident(std::string_view text, std::string& problem) {
  const std::string s = lower_trimmed(text);
  if (s == "sigma") return Stokes{1, 0, 0};
  if (s == "pi") return Stokes{-1, 0, 0};
  if (s == "unpolarised" || s == "unpolarized") return Stokes{0, 0, 0};
  if (s == "circular" || s == "circular+") return Stokes{0, 0, 1};
  if (s == "circular-") return Stokes{0, 0, -1};
  const std::vector<std::string> parts = comma_parts(s);
  const char* expected =
      "expected sigma, pi, unpolarised, circular, a linear angle in degrees (-360 to 360) or Stokes "
      "parameters P1,P2,P3 with P1^2 + P2^2 + P3^2 at most 1";
  if (parts.size() == 1) {
    const std::optional<double> eta = finite_number(parts[0]);
    if (eta && std::fabs(*eta) <= kMaxAngleDeg) {
      // The Stokes parameters turn with twice the angle: 30 degrees gives P1 = 0.5 and P2 = 0.866,
      // 45 gives (0, 1, 0), and 90 gives (-1, 0, 0), the same as pi.
      const double r = 2 * *eta * kPiExact / 180;
      // Angles of whole quarter turns give exact zeros, not rounding left-overs.
      auto snapped = [](double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; };
      return Stokes{snapped(std::cos(r)), snapped(std::sin(r)), 0};
    }
  } else if (parts.size() == 3) {
    std::array<double, 3> p{};
    bool numbers = true;
    for (int i = 0; i < 3; ++i) {
      const std::optional<double> v = finite_number(parts[i]);
      // One part that does not read spoils the whole triple; its zero in p is never used.
      numbers = numbers && v.has_value();
      if (v) p[i] = *v;
    }
    const double degree_sq = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    // The tolerance lets rounded input through: 0.5773502692 given three times has a sum of
    // squares about 4e-11 above 1. Values so large that the squares overflow compare as infinite
    // and are refused.
    if (numbers && degree_sq <= 1 + kStokesTolerance) {
      // A degree above 1 by rounding is brought to 1, so that no weight turns negative.
      const double f = degree_sq > 1 ? 1 / std::sqrt(degree_sq) : 1.0;
      return Stokes{p[0] * f, p[1] * f, p[2] * f};
    }
  }
  problem = "polarisation " + quoted(text) + ": " + expected;
  return std::nullopt;
}

// Returns either a Bragg angle or a spacing. The spacing is only checked to be positive here,
// because whether it can be reached depends on the wavelength, which apply_polarisation knows.
std::optional<AnalyserRequest> read_analyser(std::string_view text, std::string& problem) {
  const std::string s = lower_trimmed(text);
  const std::string expected =
      "analyser " + quoted(text) +
      ": expected sigma, pi, ETA, ETA,THETA or ETA,d=SPACING (eta -360 to 360 degrees from sigma' towards "
      "pi', the analyser's Bragg angle above 0 and below 90 degrees, its spacing in Angstrom above 0)";
  if (s == "sigma") return AnalyserRequest{0, 45, std::nullopt};
  if (s == "pi") return AnalyserRequest{90, 45, std::nullopt};
  const std::vector<std::string> parts = comma_parts(s);
  const std::optional<double> eta = finite_number(parts[0]);
  // The first part must be a number here, so a name combined with a second part, such as
  // "sigma,30", is refused.
  if (!eta || std::fabs(*eta) > kMaxAngleDeg || parts.size() > 2) {
    problem = expected;
    return std::nullopt;
  }
  AnalyserRequest a{*eta, 45, std::nullopt};
  if (parts.size() == 1) return a;
  // Trimmed again because a blank after the comma, as in "90, d=3", would hide the "d=" prefix.
  // The text is already in lower case, so "D=3" works as well.
  std::string second = lower_trimmed(parts[1]);
  if (second.rfind("d=", 0) == 0) {
    const std::optional<double> d = finite_number(second.substr(2));
    if (d && *d > 0) {
      // The default of 45 degrees must go, so that a request with a spacing holds no angle of its
      // own.
      a.theta_deg.reset();
      a.d_spacing = *d;
      return a;
    }
  } else if (const std::optional<double> theta = finite_number(second);
             theta && *theta > kMinAnalyserTheta && *theta < kMaxAnalyserTheta) {
    a.theta_deg = *theta;
    return a;
  }
  problem = expected;
  return std::nullopt;
}

std::optional<Channel> read_channel(std::string_view text, std::string& problem) {
  std::string s;
  // Primes are dropped wherever they stand, so "sigma-pi'" and "sigma'-pi'" both read as sigma-pi.
  for (char c : lower_trimmed(text))
    if (c != '\'') s += c;
  if (s == "sigma-sigma") return Channel::SigmaSigma;
  if (s == "sigma-pi") return Channel::SigmaPi;
  if (s == "pi-sigma") return Channel::PiSigma;
  if (s == "pi-pi") return Channel::PiPi;
  problem = "channel " + quoted(text) + ": expected sigma-sigma, sigma-pi, pi-sigma or pi-pi (incident-outgoing)";
  return std::nullopt;
}

// Four significant digits: 0.70711 becomes 0.7071. The comparison with 0 also turns a negative
// zero into 0, which would otherwise print as -0.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", v == 0 ? 0.0 : v);
  return text;
}

}  // namespace

// The options are read in order and the first problem stops the rest. Callers must look at the
// problem text, because the empty request returned on failure is the same as the one for no
// options. A text of blanks only counts as given and is refused.
PolarisationRequest read_polarisation_request(std::string_view polarisation, std::string_view analyser,
                                              std::string_view channel, std::string& problem) {
  PolarisationRequest r;
  problem.clear();
  if (!polarisation.empty()) r.incident = read_incident(polarisation, problem);
  if (problem.empty() && !analyser.empty()) r.analyser = read_analyser(analyser, problem);
  if (problem.empty() && !channel.empty()) r.channel = read_channel(channel, problem);
  // Tested only when both options have read, so a misspelt one is reported as such first.
  if (problem.empty() && r.analyser && r.channel)
    problem = "analyser and channel exclude each other: a channel already chooses the outgoing polarisation";
  if (!problem.empty()) return {};
  return r;
}

// Builds the whole set-up in a local first and writes to the beam only at the end, so the beam is
// unchanged when this returns false. The problem text is set only on failure and not cleared
// otherwise.
bool apply_polarisation(Beam& beam, const PolarisationRequest& request, std::string& problem) {
  if (request.empty()) return true;
  PolarisationSetup setup;
  // Without a requested incident state the deck's ratio stands in as P1, with P2 and P3 zero.
  setup.incident = request.incident.value_or(Stokes{beam.pol, 0, 0});
  setup.channel = request.channel;
  if (request.analyser) {
    Analyser a{request.analyser->eta_deg, request.analyser->theta_deg.value_or(45)};
    if (request.analyser->d_spacing) {
      // Bragg's law, sin(theta) = lambda / (2 d): a wavelength of 1.5 and a spacing of 3 Angstrom
      // give 0.25, an angle of 14.48 degrees.
      const double s = beam.alam1 / (2 * *request.analyser->d_spacing);
      // Written as a negation so that a NaN is refused too. A sine of exactly 1, which would be 90
      // degrees, is out as well.
      if (!(s > 0 && s < 1)) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "analyser: the reflection of spacing %.6g Angstrom cannot be reached at %.6g Angstrom; "
                      "expected a spacing above %.6g Angstrom",
                      *request.analyser->d_spacing, beam.alam1, beam.alam1 / 2.0);
        problem = text;
        return false;
      }
      a.theta_deg = std::asin(s) * 180 / kPiExact;
    }
    setup.analyser = a;
  }
  // A set-up that only repeats the deck's polarisation ratio leaves the run as it is; but a
  // beam polarised in the scattering plane (radiation kind 2) has had the primary factor of an
  // unpolarised one, and asking for pi gives it its own.
  if (plain_ratio(setup) && setup.incident.P1 == static_cast<double>(beam.pol) && beam.radkind != 2) return true;
  // pol must stay in step with P1 of the set-up. It is a float, while the set-up keeps the double.
  beam.pol = static_cast<float>(setup.incident.P1);
  beam.polarisation = setup;
  return true;
}

// A beam with no set-up applied gets one with neither analyser nor channel, so callers need not
// tell the two cases apart.
PolarisationSetup effective_setup(const Beam& beam) {
  if (beam.polarisation) return *beam.polarisation;
  return PolarisationSetup{Stokes{beam.pol, 0, 0}, std::nullopt, std::nullopt};
}

std::string channel_name(Channel c) {
  switch (c) {
    case Channel::SigmaSigma: return "sigma-sigma";
    case Channel::SigmaPi: return "sigma-pi";
    case Channel::PiSigma: return "pi-sigma";
    case Channel::PiPi: return "pi-pi";
  }
  // Reached only for a value that is none of the enumerators.
  return "";
}

std::string setup_text(const PolarisationSetup& s) {
  std::string t = "incident Stokes P1 = " + number(s.incident.P1) + ", P2 = " + number(s.incident.P2) +
                  ", P3 = " + number(s.incident.P3);
  if (s.analyser)
    t += "; analyser eta = " + number(s.analyser->eta_deg) + " deg, Bragg angle " + number(s.analyser->theta_deg) +
         " deg";
  if (s.channel) t += "; channel " + channel_name(*s.channel);
  return t;
}

// Names the incident state only when it matches exactly, and otherwise prints the three
// parameters: a linear angle of 45 degrees gives "P (0, 1, 0)". Exact comparison works because
// read_incident returns exact values for the named states and snaps tiny remainders to zero.
std::string request_brief(const PolarisationRequest& request, const Beam& deck) {
  const Stokes s = request.incident.value_or(Stokes{deck.pol, 0, 0});
  std::string t;
  if (s.P2 == 0 && s.P3 == 0 && (s.P1 == 1 || s.P1 == -1 || s.P1 == 0))
    t = s.P1 == 1 ? "sigma" : (s.P1 == -1 ? "pi" : "unpolarised");
  else if (s.P1 == 0 && s.P2 == 0 && std::fabs(s.P3) == 1)
    t = s.P3 > 0 ? "circular" : "circular-";
  else
    t = "P (" + number(s.P1) + ", " + number(s.P2) + ", " + number(s.P3) + ")";
  if (const auto& a = request.analyser) {
    t += ", analyser eta " + number(a->eta_deg) + " deg, ";
    // A spacing is shown as asked for, since its angle would differ from one wavelength to
    // another.
    t += a->d_spacing ? "d " + number(*a->d_spacing) + " A" : "theta " + number(a->theta_deg.value_or(45)) + " deg";
  }
  if (request.channel) t += ", channel " + channel_name(*request.channel);
  return t;
}

}  // namespace korva
