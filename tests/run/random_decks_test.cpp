// Random valid decks run to their end: every report holds numbers only, the run status agrees
// with the messages, and a complete run leaves a calculated scan of nstep + 1 finite values.
// The seeds are fixed; a failing seed is named, and KORVA_DECK_SEED=n runs that seed alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <regex>

#include "run_fixture.h"

namespace korva::testing {
namespace {

constexpr int kFirstSeed = 1;
constexpr int kDecks = 300;

// Table symbols of ordinary atoms and ions.
const char* const kSymbols[] = {"C", "N", "O", "O1-", "Na", "Na1+", "Mg", "Al", "Siva",
                                "P", "S", "Cl", "Cl1-", "K", "Ca", "Ti", "Fe", "Fe3+", "Ni", "Si4+",
                                "Cu", "Zn", "Ge", "Y3+", "Zr", "Mo"};

// Explicit operator sets (ic, then per operator t1 s11 s12 s13 t2 s21 s22 s23 t3 s31 s32 s33).
const char* const kOperatorSets[] = {
    "2 1  0 1 0 0  0 0 1 0  0 0 0 1",
    "1 1  0 1 0 0  0 0 1 0  0 0 0 1",
    "2 2  0 1 0 0  0 0 1 0  0 0 0 1  0.5 -1 0 0  0 0 -1 0  0.5 0 0 1",
    "1 4  0 1 0 0  0 0 1 0  0 0 0 1  0 0 -1 0  0 1 0 0  0 0 0 1"
    "  0 -1 0 0  0 0 -1 0  0 0 0 1  0 0 1 0  0 -1 0 0  0 0 0 1",
};

class DeckMaker {
public:
  explicit DeckMaker(unsigned seed) : rng_(seed) {}

  std::string deck() {
    std::string d = "random deck\nrnd.ps\n";
    const bool synchrotron = pick(4) == 0;
    d += cell_line(synchrotron ? 0.6f : 1.0f);
    d += radiation_line(synchrotron);
    d += fmt("%.4f %.4f %.1f %.2f %.4f\n", uniform(0, 0.1), uniform(0, 0.1), uniform(0, 300),
             uniform(0.2, 100), uniform(0, 0.05));
    const float psia = synchrotron ? uniform(0, 350) : uniform(-180, 170);
    const float psie = psia + uniform(0.5, 10);
    const float zsw1 = (pick(5) == 0 ? -1.0f : 1.0f) * uniform(5, 60);
    const int nnn = pick(2) == 0 ? 0 : 1 + pick(10);
    d += fmt("%.3f %.3f %.2f %d %.4f 0.\n", psia, psie, zsw1, nnn, uniform(0.001, 5));
    const int nf = 1 + pick(3), na = 1 + pick(4);
    const bool explicit_ops = pick(4) == 0;
    d += fmt("%d %d %d\n", explicit_ops ? 231 : 1 + pick(230), na, nf);
    if (explicit_ops) d += std::string(kOperatorSets[pick(std::size(kOperatorSets))]) + "\n";
    for (int j = 0; j < nf; ++j)
      d += fmt("%-4s%10.4f%10.4f\n", kSymbols[pick(std::size(kSymbols))], uniform(-3, 1), uniform(0, 4));
    for (int i = 0; i < na; ++i) d += atom_lines(nf);
    d += primary_line(psia, psie);
    if (pick(3) == 0) d += orientation_lines();
    return d;
  }

private:
  std::mt19937 rng_;

  int pick(std::size_t n) { return static_cast<int>(rng_() % n); }
  float uniform(double lo, double hi) { return static_cast<float>(std::uniform_real_distribution<>(lo, hi)(rng_)); }

  template <class... A>
  static std::string fmt(const char* f, A... a) {
    char text[256];
    std::snprintf(text, sizeof text, f, a...);
    return text;
  }

  // Edges of 3 to 12 Angstrom (times `scale`), angles of 70 to 110 degrees (all 90 now and then).
  std::string cell_line(float scale) {
    const bool right = pick(2) == 0;
    const auto angle = [&] { return right ? 90.0f : uniform(70, 110); };
    return fmt("%.4f %.4f %.4f %.2f %.2f %.2f\n", scale * uniform(3, 12), scale * uniform(3, 12),
               scale * uniform(3, 12), angle(), angle(), angle());
  }

  std::string radiation_line(bool synchrotron) {
    if (synchrotron) return fmt("%d %.4f 5.4309 1 1 1 58.19\n", 1 + pick(2), uniform(0.5, 1.2));
    switch (pick(4)) {
      case 0: return "Cu\n";
      case 1: return "Mo\n";
      case 2: return "Ag\n";
      default: return "1.54056 0.0003 1. 1.54439 0.0004 0.5\n";
    }
  }

  std::string atom_lines(int nf) {
    const float b = uniform(0.001, 0.01);
    return fmt("%d %.4f %.4f %.4f %.4f\n%.5f %.5f %.5f %.5f %.5f %.5f\n", 1 + pick(nf), uniform(0.1, 1),
               uniform(0, 1), uniform(0, 1), uniform(0, 1), b, b * uniform(0.7, 1.3), b * uniform(0.7, 1.3),
               b * uniform(-0.2, 0.2), b * uniform(-0.2, 0.2), b * uniform(-0.2, 0.2));
  }

  std::string primary_line(float psia, float psie) {
    int h = 0, k = 0, l = 0;
    while (h == 0 && k == 0 && l == 0) {
      h = pick(7) - 3;
      k = pick(7) - 3;
      l = pick(7) - 3;
    }
    return fmt("%d %d %d 0. 0. %.3f %.3f\n", h, k, l, psia, std::min(psie, psia + 0.2f));
  }

  std::string orientation_lines() {
    std::string s;
    for (int r = 0; r < 3; ++r)
      s += fmt("%.6f %.6f %.6f\n", uniform(-0.1, 0.1) + (r == 0 ? 0.12 : 0), uniform(-0.1, 0.1) + (r == 1 ? 0.12 : 0),
               uniform(-0.1, 0.1) + (r == 2 ? 0.12 : 0));
    return s;
  }
};

// Headings that are written with asterisks on purpose.
bool is_asterisk_heading(const std::string& line) {
  return line.find("****  KORVA-99  ****") != std::string::npos ||
         line.find("*** Multiple diffraction events ***") != std::string::npos ||
         line.find("P r o v i s i o n a l") != std::string::npos ||
         line.find_first_not_of(" *!") == std::string::npos;
}

void expect_numbers_only(const std::string& what, const std::string& text) {
  static const std::regex non_number(R"((^|[^A-Za-z])(NaN|nan|Inf|inf)([^A-Za-z]|$))");
  for (const std::string& line : split_lines(text)) {
    EXPECT_FALSE(std::regex_search(line, non_number)) << what << ": " << line;
    if (line.find("***") != std::string::npos && !is_asterisk_heading(line))
      ADD_FAILURE() << what << ": a field overflows: " << line;
  }
}

// Why a run stopped, from its report; empty for a run that went to its end.
bool ended_with_error_message(const std::string& report) {
  for (const char* m : {"read-error in the", "value-error in the", "The event search would go through",
                        "there is no such file or directory", "Dynamical array allocation failed",
                        "outside of the Ewald-sphere", "the number of output lines is to large",
                        "please reduce eta or divers"})
    if (report.find(m) != std::string::npos) return true;
  return false;
}

// Steps of the psi range as the run counts them.
int steps_of(const std::string& deck) {
  const auto lines = split_lines(deck);
  float psia = 0, psie = 0, zsw1 = 0;
  std::sscanf(lines.at(5).c_str(), "%f %f %f", &psia, &psie, &zsw1);
  return static_cast<int>(std::lround((psie - psia) * std::fabs(zsw1)));
}

// How the runs ended, shown once at the end so that a change in the mix is seen.
struct Endings {
  int complete = 0, error = 0, stopped = 0;
};

void check_seed(unsigned seed, const fs::path& dir, Endings& endings) {
  const std::string deck = DeckMaker(seed).deck();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (replay: KORVA_DECK_SEED=" + std::to_string(seed) + ")\n" + deck);
  fs::remove(dir / "rnd.cal");
  const RunResult r = run_deck(deck, dir);
  expect_numbers_only("report", after_dates(r.report));
  EXPECT_EQ(r.ios > 0, ended_with_error_message(r.report)) << r.report;
  EXPECT_EQ(r.ios > 0, !r.failure.empty()) << r.report;
  const bool complete = fs::exists(dir / "rnd.cal");  // written by a run that went to its end
  ++(complete ? endings.complete : r.ios > 0 ? endings.error : endings.stopped);
  if (!complete) return;
  EXPECT_LE(r.ios, 0);
  const std::string cal = slurp(dir / "rnd.cal");
  const auto lines = split_lines(cal);
  EXPECT_EQ(static_cast<int>(lines.size()), steps_of(deck) + 1) << cal;
  for (const std::string& line : lines) {
    double psi = 0, value = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf %lf", &psi, &value), 2) << line;
    EXPECT_TRUE(std::isfinite(psi) && std::isfinite(value)) << line;
  }
  expect_numbers_only("page", slurp(dir / "rnd.ps"));
}

TEST(RandomDecks, RunToTheirEndWithNumbersOnly) {
  const fs::path dir = test_dir();
  Endings endings;
  if (const char* one = std::getenv("KORVA_DECK_SEED")) {
    check_seed(static_cast<unsigned>(std::stoul(one)), dir, endings);
    return;
  }
  for (int seed = kFirstSeed; seed < kFirstSeed + kDecks; ++seed) {
    check_seed(static_cast<unsigned>(seed), dir, endings);
    if (HasFailure()) break;  // one seed's failures at a time
  }
  std::printf("random decks: %d complete, %d stopped by a check of the run, %d ended with an error\n",
              endings.complete, endings.stopped, endings.error);
}

}  // namespace
}  // namespace korva::testing
