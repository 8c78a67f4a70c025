// Event intensities against independently computed values: the primary reflection of each
// wavelength pass and chosen event pairs of the silicon, YIG and YIG/Cu decks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "deck_fixture.h"
#include "engine/event_intensity.h"

namespace korva {
namespace {

// The numbers below come from tools/reference_events.py (double precision, from the physical
// formulas; deck values rounded to 32-bit floats as the program reads them).

constexpr int kPrimaryValues = 14;
// Labels for failure messages only. They are matched by position, so their order must stay that of
// v in PrimaryCase and of got in check_primary, where indices 1 (f) and 6 (Qp) are also used as
// bare numbers.
const char* const kPrimaryNames[kPrimaryValues] = {
    "mu", "f", "C", "theta", "Ap", "Pp", "Qp", "Lp", "omega_range", "Yp", "Nb", "Rp", "Icalc", "W"};

// One row holds the expected primary values of one deck and pass. A row is looked up by deck and
// pass together, so deck has to match the string given in the test's parameter list character for
// character.
struct PrimaryCase {
  const char* deck;  // relative to the source tree
  int pass;
  std::array<double, kPrimaryValues> v;  // theta and omega_range in degrees
};

// The three examples/yig rows have an f of about 1e-13, which counts as absent. For them Yp, Rp
// and Icalc are exactly 0 and are tested for equality, not closeness. In both decks with two
// passes, C of pass 2 is half that of pass 1, for example 4.64095744e+09 and 2.32047872e+09.
const PrimaryCase kPrimaryCases[] = {
  {"examples/si222ag2_noscan.inp", 1, {6.81231706, 1.5, 7.27702107e+09, 10.3125129, 1.09212977, 1, 14.8179752, 2.83888908, 0.00777715883, 0.0110444507, 1, 3.49819354e-06, 4.49308571, 0.00121970372}},
  {"examples/yig_noscan.inp", 1, {132.890438, 1.40014926e-13, 4.64095744e+09, 15.0452514, 12.5120115, 0.874315404, 1.16327342e-13, 1.99454598, 0.14748325, 0, 1, 0, 0, 0.0724847279}},
  {"examples/yig_noscan.inp", 2, {132.890438, 1.40014926e-13, 2.32047872e+09, 15.1661707, 12.4916962, 0.872479977, 1.16327342e-13, 1.98013997, 0.148166796, 0, 1, 0, 0, 0.0725260318}},
  {"examples/yig_ops_noscan.inp", 1, {132.890438, 7.02827297e-14, 4.64095744e+09, 15.0452514, 12.5120115, 0.874315404, 5.83923682e-14, 1.99454598, 0.14748325, 0, 1, 0, 0, 0.0724847279}},
  {"tests/engine/data/yig_cu_mosaic.inp", 1, {821.735135, 517.242886, 742553236, 33.8157302, 37.1208714, 0.572413974, 1183.45937, 1.08136736, 0.0663643899, 0.000440965999, 4.52812962, 0.0233329313, 9.31087037, 0.0493481628}},
  {"tests/engine/data/yig_cu_mosaic.inp", 2, {821.735135, 517.242886, 371276618, 33.9111438, 36.9825562, 0.571245806, 1183.45937, 1.07989323, 0.0705310195, 0.000440744772, 4.53427913, 0.02335902, 4.67251929, 0.0494033393}},
};

// The order is shared with v in EventCase and got in check_event. That function singles out
// indices 1 and 2 as moduli and 9 and 10 as half widths, and it needs Phi to stay last.
constexpr int kEventValues = 19;
const char* const kEventNames[kEventValues] = {
    "BETA", "F'", "F''", "pf1", "pf2", "pf13", "p12", "pint", "FWHM", "w_in", "w_out",
    "Le", "m", "A'", "A''", "Ikorva", "Iaufhe", "Isel", "Phi"};

// Expected values of one event pair. Several rows may share a deck and pass; the test then
// collects all their h' and finds them in a single search.
struct EventCase {
  const char* deck;
  int pass;
  std::array<int, 3> hs;  // secondary h'; the coupling reflection is h - h'
  int extcode;
  std::array<double, kEventValues> v;  // BETA, FWHM, w_in, w_out in degrees, Phi in radians
};

// Rows with extcode 2 have a vanishing F', those with 3 a vanishing F'', and both expect Ikorva to
// be exactly 0. FWHM is w_in plus w_out: 0.00227106126 + 0.00227827622 = 0.00454933748 in the
// first row. Phi is not reduced to one turn, so 6.28582393, just above 2 pi, is compared as it
// stands.
const EventCase kEventCases[] = {
  {"examples/si222ag2_noscan.inp", 1, {1, 1, -1}, 0, {88.156723, 58.3288263, 44.485122, 1, 0.971543148, 0.971543148, 0.946331919, 0.998712186, 0.00454933748, 0.00227106126, 0.00227827622, 6.02531148, 0.0843894613, 1.09212977, 1.09212977, 0.518574483, 0.000957400349, 113.989012, 3.15097457}},
  {"examples/si222ag2_noscan.inp", 1, {5, 3, -3}, 0, {72.8785706, 25.4522541, 28.9495958, 1, 0.661773641, 0.661773641, 0.438184332, 0.999726127, 0.0118696066, 0.00593831404, 0.00593129257, 1.74770943, 0.30427053, 1.09212977, 1.09212977, 0.0212876727, 0.000220153492, 1.79346067, 3.1570403}},
  {"examples/si222ag2_noscan.inp", 1, {0, 2, 2}, 3, {90, 67.5947244, 4.77395901e-15, 1, 0.971513675, 0.971513675, 0.944231554, 0.999792014, 0.0037570229, 0.00187774597, 0.00187927693, 6.02219384, 0.0843894613, 1.09212977, 1.09212977, 0, 0.000608728107, 0.162024061, 6.28812962}},
  {"examples/si222ag2_noscan.inp", 1, {2, 0, 0}, 2, {90, 4.77395901e-15, 67.5947244, 1, 0.971513675, 0.971513675, 0.945409752, 0.999168835, 0.0037570229, 0.00187774597, 0.00187927693, 6.02219384, 0.0843894613, 1.09212977, 1.09212977, 0, 0.000609022607, 0.162102447, 6.28812962}},
  {"examples/yig_noscan.inp", 1, {-4, 0, 0}, 0, {66.973587, 778.618298, 414.111535, 0.874315404, 0.983798212, 0.728024503, 0.795242998, 0.5, 0.15967499, 0.0798371876, 0.0798378026, 8.6728633, 0.391155432, 13.7057445, 11.8129392, 0.0149660588, 0, 0.0937282587, 0.144055305}},
  {"examples/yig_noscan.inp", 1, {-4, -3, 1}, 0, {18.800539, 110.189407, 56.9305781, 0.874315404, 0.973807599, 0.698509862, 0.751301033, 0.5, 0.234241068, 0.117173654, 0.117067414, 35.9640296, 0.946646234, 13.5672835, 11.4002134, 0.000878465861, 0, 0.00375026407, 6.28582393}},
  {"examples/yig_noscan.inp", 1, {-4, -4, 4}, 3, {60.3846245, 810.193733, 5.30032379e-14, 0.874315404, 0.952195153, 0.679700237, 0.718066839, 0.5, 0.163117759, 0.0815586896, 0.081559069, 5.35355407, 0.494175176, 13.3358955, 11.2128559, 0, 0, 0, 5.70805923}},
  {"examples/yig_noscan.inp", 2, {-4, 0, 0}, 0, {66.7683029, 778.618298, 414.111535, 0.872479977, 0.983545007, 0.724861636, 0.792459136, 0.5, 0.160957591, 0.0804792113, 0.0804783797, 8.62340884, 0.39445034, 13.7017937, 11.7866055, 0.00748619496, 0, 0.0465103566, 0.144055305}},
  {"examples/yig_noscan.inp", 2, {-4, -3, 1}, 0, {17.3270435, 110.189407, 56.9305781, 0.872479977, 0.973400445, 0.695232743, 0.748154339, 0.5, 0.250437067, 0.125298157, 0.12513891, 38.6353813, 0.954620336, 13.562234, 11.3695031, 0.000474568068, 0, 0.00189495938, 6.28582393}},
  {"examples/yig_ops_noscan.inp", 1, {-4, 0, 0}, 0, {66.973587, 778.618262, 414.111524, 0.874315404, 0.983798212, 0.728024503, 0.795242998, 0.5, 0.15967499, 0.0798371876, 0.0798378026, 8.6728633, 0.391155432, 13.7057445, 11.8129392, 0.014966058, 0, 0.0937282535, 0.14405531}},
  {"tests/engine/data/yig_cu_mosaic.inp", 1, {4, 0, 0}, 0, {132.054657, 750.150004, 194.211245, 0.572413974, 0.883786586, 0.529293077, 0.705480951, 0.5, 0.141892616, 0.0709335184, 0.0709590975, 7.28188455, 0.111304746, 89.8973787, 64.9676117, 0.000767741238, 0.00846571238, 1.22332377, 3.04804791}},
  {"tests/engine/data/yig_cu_mosaic.inp", 1, {-4, 2, 0}, 0, {22.9230137, 752.397945, 461.328395, 0.572413974, 0.857131374, 0.488684746, 0.494750379, 0.5, 0.178115574, 0.0890939434, 0.0890216302, 6.94086113, 0.921029035, 82.0474138, 23.2372903, 0.00508717889, 0.0109902541, 1.26515443, 6.38815714}},
  {"tests/engine/data/yig_cu_mosaic.inp", 1, {4, 0, 2}, 3, {109.56765, 752.397945, 3.21847221e-13, 0.572413974, 0.857131374, 0.495342696, 0.643454448, 0.5, 0.118393879, 0.0591927275, 0.0592011514, 3.82549504, 0.16695712, 82.0474138, 61.2807314, 0, 0.0041114829, 0.712044176, 2.76423188}},
  {"tests/engine/data/yig_cu_mosaic.inp", 1, {0, 0, 2}, 2, {81.385788, 5.66835996e-14, 540.869775, 0.572413974, 0.969507762, 0.482957907, 0.53148822, 0.5, 0.114568057, 0.0572853439, 0.057282713, 4.89119908, 0.12444249, 131.632145, 35.739184, 0, 0.00425478601, 0.761468381, 5.3055314}},
  {"tests/engine/data/yig_cu_mosaic.inp", 2, {4, 0, 0}, 0, {132.241302, 750.150004, 194.211245, 0.571245806, 0.88324673, 0.528479059, 0.704444258, 0.5, 0.150370589, 0.0751734654, 0.0751971234, 7.2934303, 0.111581306, 89.6968866, 64.8172305, 0.000386176088, 0.00425953507, 0.582392538, 3.04804791}},
  {"tests/engine/data/yig_cu_mosaic.inp", 2, {-4, 2, 0}, 0, {22.4294739, 752.397945, 461.328395, 0.571245806, 0.856480477, 0.489204898, 0.495765586, 0.5, 0.201825868, 0.100976001, 0.100849867, 7.075797, 0.924349886, 81.8824515, 23.1324494, 0.00261626238, 0.00563510779, 0.574039666, 6.38815714}},
};

// Relative to the reference, not to the computed value: a theta of 10.3125129 degrees may be off
// by about 0.00103 degrees.
constexpr double kRelative = 1e-4;
constexpr float kAbsent = 0.001f;  // a modulus at or below this is an absent reflection
// w_in and w_out each contain the crossing angle BETA, which the event record holds as a
// 32-bit float and so fixes only to a few 1e-6 degrees; their sum, the FWHM, does not contain
// it. With the silicon deck's tiny W (0.0012 degrees) this is 1e-3 of w_in.
constexpr double kHalfWidthFloor = 5e-6;  // degrees

// A value against its reference: 0 must come out as 0 exactly (a branch that drops a term),
// an absent modulus as absent, anything else to kRelative (or the absolute floor).
void expect_value(const std::string& what, double actual, double expected, bool modulus = false,
                  double floor = 0) {
  // Only an upper limit is tested here. A reference such as 4.77395901e-15 is round-off, and a
  // relative tolerance around it would ask for agreement in noise.
  if (modulus && expected <= kAbsent) {
    EXPECT_LE(actual, kAbsent) << what;
  } else if (expected == 0) {
    EXPECT_EQ(actual, 0.0) << what;
  } else {
    // The larger tolerance wins. For the silicon w_in of 0.00227 the relative part is 2.3e-7, so
    // the floor of 5e-6 decides; for the YIG w_in of 0.0798 the relative part, 8e-6, is already
    // larger.
    EXPECT_NEAR(actual, expected, std::max(kRelative * std::fabs(expected), floor)) << what;
  }
}

// One wavelength pass: the primary reflection and the event pairs of the wanted h'.
struct PassResult {
  PassConstants pc;
  PrimaryPass pp;
  // Keyed by h' and filled only with wanted pairs, so a missing key means that the search did not
  // deliver that pair.
  std::map<std::array<int, 3>, EventPair> pairs;
};

// Sets up the pass constants and the primary, then searches the events and keeps the wanted ones.
// The run state is not changed here; whatever must carry over between passes is the caller's work.
PassResult run_pass(const RunState& d, int pass, const std::vector<std::array<int, 3>>& wanted) {
  PassResult r;
  const testing::PassSetUp set_up = testing::set_up_pass(d, pass);
  r.pc = set_up.pc;
  r.pp = set_up.pp;
  // A new cache for each call, so no structure factor is carried from one pass to the next.
  StructureFactorCache sf;
  testing::search_pass_events(d, r.pc, sf, [&](const EventPair& ev) {
    const std::array<int, 3> hs{ev.hs, ev.ks, ev.ls};
    for (const auto& w : wanted)
      if (w == hs) r.pairs[hs] = ev;
    // Returning false ends the search once every wanted h' is found. An empty list stops it at the
    // first pair, as 0 < 0 is false. The h' in the list must differ from each other: a repeated
    // one would keep the map smaller than the list, and the search would run to its end.
    return r.pairs.size() < wanted.size();
  });
  return r;
}

// Gathers the values in the order of kPrimaryNames. mu and f are read from the run state, the
// others from the pass result.
void check_primary(const PrimaryCase& c, const RunState& d, const PrimaryPass& pp) {
  // theta and omega_range are held in radians and the table is in degrees, hence the factor on
  // these two alone.
  const double got[kPrimaryValues] = {d.sample.mu, d.primary.f, pp.C, pp.theta * 57.29578, pp.Ap, pp.Pp, pp.Qp,
                                      pp.Lp, pp.omega_range * 57.29578, pp.Yp, pp.Nb, pp.Rp,
                                      pp.Icalc, pp.W};
  // Decided from the reference f, not the computed one, so a wrong computed f cannot switch off
  // the Qp test.
  const bool absent = c.v[1] <= kAbsent;
  for (int i = 0; i < kPrimaryValues; ++i) {
    // The Qp reference, such as 1.16327342e-13, is not 0, so without this skip it would be held to
    // the relative tolerance.
    if (absent && i == 6) continue;  // Qp of an absent primary: both are round-off
    expect_value(kPrimaryNames[i], got[i], c.v[i], i == 1);
  }
}

// Checks the integers first and exactly, then the real values. ei has to be computed from this
// same ev, since got mixes fields of both.
void check_event(const EventCase& c, const RunState& d, const EventPair& ev,
                 const EventIntensity& ei) {
  EXPECT_EQ(ev.extcode, c.extcode);
  // The coupling indices are derived from the row's h' and the deck's primary, so the table does
  // not need to store them.
  EXPECT_EQ(ev.hc, d.primary.h - c.hs[0]);
  EXPECT_EQ(ev.kc, d.primary.k - c.hs[1]);
  EXPECT_EQ(ev.lc, d.primary.l - c.hs[2]);
  const double got[kEventValues] = {ev.beta_deg, ev.Fs, ev.Fc, ei.pf1, ei.pf2, ei.pf13, ei.p12,
                                    ei.pint, ei.fwhm, ei.w_in, ei.w_out, ei.Le, ei.m, ei.As,
                                    ei.Ac, ei.Ikorva, ei.Iaufhe, ei.Isel, ei.Phi};
  // Stops one short of the end to leave out Phi, which is tested below under its own condition.
  for (int i = 0; i < kEventValues - 1; ++i)
    expect_value(kEventNames[i], got[i], c.v[i], i == 1 || i == 2,
                 i == 9 || i == 10 ? kHalfWidthFloor : 0);
  // The triplet phase means something only when both structure factors exist.
  if (c.extcode == 0) expect_value("Phi", got[kEventValues - 1], c.v[kEventValues - 1]);
}

using DeckPass = std::tuple<std::string, int>;

// Has no state of its own. Each deck and pass is a separate test, so one failing combination does
// not hide the others.
class DeckPasses : public ::testing::TestWithParam<DeckPass> {};

// Selects the table rows of this deck and pass, runs the passes up to it, then checks the primary
// and each chosen event.
TEST_P(DeckPasses, PrimaryAndEventsMatchTheReference) {
  // deck is a std::string, so the comparisons with c.deck below compare text and not pointers.
  const auto& [deck, pass] = GetParam();
  auto s = testing::set_up_deck(testing::slurp(std::filesystem::path(KORVA_SOURCE_DIR) / deck), testing::test_dir());
  // s is dereferenced from here on, so a deck that fails to set up must end the test.
  ASSERT_TRUE(s);
  // Pointers into the constant table, which outlives the test. wanted is filled alongside with the
  // h' of the same rows.
  std::vector<const EventCase*> events;
  std::vector<std::array<int, 3>> wanted;
  for (const auto& c : kEventCases)
    if (deck == c.deck && pass == c.pass) {
      events.push_back(&c);
      wanted.push_back(c.hs);
    }
  PassResult r;
  for (int p = 1; p <= pass; ++p) {
    // Each pass overwrites r, so only the requested pass is checked. Earlier passes get an empty
    // list and stop at their first pair.
    r = run_pass(s->d, p, p == pass ? wanted : std::vector<std::array<int, 3>>{});
    // the engine folds the primary phase after every pass; pass 2 sees the folded one
    if (s->d.primary.phirad > 3.1415927f) s->d.primary.phirad -= 6.2831855f;
  }
  for (const auto& c : kPrimaryCases)
    if (deck == c.deck && pass == c.pass) {
      SCOPED_TRACE("primary");
      check_primary(c, s->d, r.pp);
    }
  for (const EventCase* c : events) {
    // Names the h' in each failure message, since the value labels are the same for every event.
    SCOPED_TRACE(::testing::Message() << "h' " << c->hs[0] << " " << c->hs[1] << " " << c->hs[2]);
    auto it = r.pairs.find(c->hs);
    // Must come before it->second is used. Being an assertion, it also ends the test, so later
    // events are not checked.
    ASSERT_NE(it, r.pairs.end()) << "no event pair for this h'";
    // Pass constants, primary and pair all come from the same r; mixing passes would combine
    // different wavelengths.
    const EventIntensity ei = event_intensity(s->d.beam, s->d.sample, s->d.primary, r.pc, r.pp, it->second);
    check_event(*c, s->d, it->second, ei);
  }
}

// Builds a name from letters, digits and underscores, as GoogleTest requires:
// "examples/yig_noscan.inp" with pass 2 gives "yig_noscan_pass2".
std::string case_name(const ::testing::TestParamInfo<DeckPass>& info) {
  std::string name = std::get<0>(info.param);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is kept.
  name = name.substr(name.rfind('/') + 1);
  name = name.substr(0, name.find('.'));
  // The pass number keeps names unique, as a deck may be listed with more than one pass.
  return name + "_pass" + std::to_string(std::get<1>(info.param));
}

// A table row is only tested if its deck and pass are listed here. A new combination therefore
// needs an entry here as well as its rows in both tables.
INSTANTIATE_TEST_SUITE_P(
    EventReference, DeckPasses,
    ::testing::Values(DeckPass{"examples/si222ag2_noscan.inp", 1}, DeckPass{"examples/yig_noscan.inp", 1},
                      DeckPass{"examples/yig_noscan.inp", 2}, DeckPass{"examples/yig_ops_noscan.inp", 1},
                      DeckPass{"tests/engine/data/yig_cu_mosaic.inp", 1},
                      DeckPass{"tests/engine/data/yig_cu_mosaic.inp", 2}),
    case_name);

}  // namespace
}  // namespace korva
