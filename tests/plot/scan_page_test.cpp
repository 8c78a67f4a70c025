// The scan plot page: order of its parts, exact records of a small case, degenerate bands, the diagram rows.
#include "plot/scan_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "../text_lines.h"
#include "textio/units.h"

namespace korva::plot {
namespace {

using korva::testing::split_lines;
using Lines = std::vector<std::string>;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// The font record of fonts(0.5, name).
std::string font(const std::string& name, int size = 14) {
  std::string digits = std::to_string(size);
  return "/" + pad(name, 20) + " findfont" + std::string(4 - digits.size(), ' ') + digits + " scalefont setfont";
}

// A tube run with a measured scan: five steps of 2 degrees over 0..8 degrees (5 cm per step).
ScanPageInput small_case() {
  ScanPageInput in;
  in.title = "Si 222 test page";
  in.clock = {5, 3, 99, 7, 8, 9};
  in.h = 2;
  in.k = -2;
  in.l = 0;
  in.radtype = "Cu";
  in.radkind = 0;
  in.lammin = 1.0f;
  in.lammax = 1.2f;
  in.hw1 = 0.025f;
  in.hw2 = 0.05f;
  in.theta_prim = 22.5f;
  in.f = 45.5f;
  in.phi = -90.0f;
  in.zsw = 0.5f;
  in.psia = 0.0f;
  in.psie = 8.0f;
  in.diverp = 0.05f;
  in.divers = 0.05f;
  in.radius = 12.0f;
  in.eta = 0.01f;
  in.nnn = 0;
  in.drumin = 10.0f;
  in.dru001 = 0.1f;
  in.havescan = 1;
  in.aint = {100.0f, 200.0f, 300.0f, 150.0f, 250.0f};
  in.Iprimscan = 200.0f;
  in.Imaxcalc = 300.0f;
  in.Imincalc = 100.0f;
  in.aintm = {50.0f, 1.0e20f, 150.0f, 100.0f, 75.0f};
  in.Imeasprim = 100.0f;
  in.Imaxobs = 150.0f;
  in.Iminobs = 50.0f;
  in.sigmaxobs = 30.0f;
  in.sigminobs = 15.0f;
  in.psishift = 1;
  // A row whose secondary vector never reaches the Ewald sphere: only its dash pattern.
  in.psilam = {{0.0f, 100.0f, 1.0f, 0.5f, 1.0f, 2.0f}};
  in.nlisted = 1;
  in.ninrange = 1;
  return in;
}

Lines page_of(const ScanPageInput& in, std::vector<PlotMessage>* messages = nullptr) {
  textio::StringOutput page;
  std::vector<PlotMessage> m = uplot(in, page);
  if (messages)
    *messages = m;
  return split_lines(page.text());
}

std::size_t index_of(const Lines& lines, const std::string& record, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == record)
      return i;
  return kNone;
}

// The n records from the one equal to `first` on (empty when it is missing).
Lines span_from(const Lines& lines, const std::string& first, std::size_t n, std::size_t from = 0) {
  const std::size_t i = index_of(lines, first, from);
  if (i == kNone || i + n > lines.size())
    return {};
  return Lines(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.begin() + static_cast<std::ptrdiff_t>(i + n));
}

TEST(ScanPage, PartsComeInTheirOrder) {
  const Lines page = page_of(small_case());
  const Lines parts = {
      pad("%!PS-Adobe-3.0", 70),
      font("Times-Bold"),
      pad("(Si 222 test page", 81) + ") s",
      "    -14.17      0.00  translate",
      "(Date:) s",
      "(hkl-prim:) s",
      "(Simulation calculated with) s",
      "(Imax-obs (cps):) s",
      "(Imax-calc(cps):) s",
      "     14.17      0.00  translate",
      "newpath   28.3 127.6 m  0  447.9 rl  566.9 0 rl 0 -447.9 rl closepath ",
      "(I-obs (cps) ) s",
      "(I-calc (cps)) s",
      "(Iprim-calc(cps):) s",
      "(Iprim-obs (cps):) s",
      "newpath   28.3  70.9 m  0   56.7 rl  566.9 0 rl 0  -56.7 rl closepath ",
      "[2 3] 0 setdash",
      "(y) s",
      "(l) s",
      "    -14.17      0.00  translate",
      "(All events) s",
      "showpage",
  };
  std::size_t at = 0;
  for (const std::string& part : parts) {
    SCOPED_TRACE(part);
    const std::size_t i = index_of(page, part, at);
    ASSERT_NE(i, kNone);
    at = i + 1;
  }
  EXPECT_EQ(page.back(), "showpage");
}

TEST(ScanPage, PrimaryPanelRecords) {
  const Lines page = page_of(small_case());
  const Lines expected = {
      "   623.6   566.9 m", "(Date:) s",
      "   666.1   566.9 m", "(05 . 03 . 99) s",
      "   623.6   549.9 m", "(Time:) s",
      "   666.1   549.9 m", "(07 . 08 . 09) s",
      font("Times-Bold"),
      "   623.6   524.4 m", "(hkl-prim:) s",
      " 714.3 524.4 m", "( 2) s",
      " 742.7 524.4 m", "(-2) s",
      " 771.0 524.4 m", "( 0) s",
      font("Symbol"),
      "   623.6   496.1 m", "(l:) s",
      "   623.6   476.2 m", "(q-) s",
      "   623.6   442.2 m", "(j-) s",
      font("Times-Roman"),
      "   652.0   496.1 m", "(Cu) s",
      "   637.8   476.2 m", "(prim:) s",
      " 680.3 476.2 m", "(22.50) s",
      "   623.6   459.2 m", "(F-prim:) s",
      " 680.3 459.2 m", "(  45.50) s",
      "   637.8   442.2 m", "(prim:) s",
      " 680.3 442.2 m", "( -90.00) s",
  };
  EXPECT_EQ(span_from(page, "   623.6   566.9 m", expected.size()), expected);
}

TEST(ScanPage, SimulationPanelChoosesItsTexts) {
  ScanPageInput in = small_case();
  Lines page = page_of(in);
  // A mosaic radius of 10 or more in F5.0, no interference term, dru001 in F7.4.
  EXPECT_NE(index_of(page, "(  12.) s"), kNone);
  EXPECT_NE(index_of(page, "(without interference term,) s"), kNone);
  EXPECT_NE(index_of(page, "( 0.1000) s"), kNone);
  EXPECT_NE(index_of(page, "(0.050) s"), kNone);  // divergences
  in.radius = 2.5f;
  in.nnn = 3;
  in.radtype = "dl";
  page = page_of(in);
  EXPECT_NE(index_of(page, "(2.500) s"), kNone);
  EXPECT_EQ(index_of(page, "(without interference term,) s"), kNone);
  EXPECT_NE(index_of(page, pad("(nnn", 15) + ") s"), kNone);
  EXPECT_NE(index_of(page, "(   3.) s"), kNone);
  EXPECT_NE(index_of(page, "(1.1000) s"), kNone);  // mean of the band for synchrotron/explicit
}

TEST(ScanPage, CalculatedBandRecords) {
  const Lines page = page_of(small_case());
  // Band 4.8 .. 11.8 cm for 100 .. 300 cps; steps 5 cm apart.
  const Lines expected = {
      " 0 0 0 setrgbcolor",
      "    19.8   235.3 m", "    28.3   235.3 l st ", "    -8.5   235.3 m", "(Iprim) s",
      "   595.3   235.3 m", "   603.8   235.3 l st ",
      "    19.8   334.5 m", "    28.3   334.5 l st ", "    -8.5   334.5 m", "(Imax ) s",
      "   595.3   334.5 m", "   603.8   334.5 l st ",
      "    19.8   136.1 m", "    28.3   136.1 l st ", "    -8.5   136.1 m", "(Imin ) s",
      "   595.3   136.1 m", "   603.8   136.1 l st ",
      "   609.4   141.7 m", "(Iprim-calc(cps):) s",
      " 703.0 141.7 m", "(   200.00) s",
      "    28.3   136.1 m",
      "   170.1   235.3 l   311.8   334.5 l   453.5   185.7 l   595.3   284.9 l",
      "st",
  };
  const std::size_t title = index_of(page, "(I-calc (cps)) s");
  ASSERT_NE(title, kNone);
  EXPECT_EQ(span_from(page, " 0 0 0 setrgbcolor", expected.size(), title), expected);
}

TEST(ScanPage, MeasuredBandIsShiftedWithGapsAndErrorBars) {
  const Lines page = page_of(small_case());
  // Band 12.8 .. 19.8 cm for 50 .. 150 cps; shifted one step right, the missing step left out.
  const Lines expected = {
      " 1 0 0 setrgbcolor",
      " 0 0 0 setrgbcolor",
      "    19.8   462.0 m", "    28.3   462.0 l st ", "    -8.5   462.0 m", "(Iprim) s",
      "   595.3   462.0 m", "   603.8   462.0 l st ",
      "    19.8   561.3 m", "    28.3   561.3 l st ", "    -8.5   561.3 m", "(Imax ) s",
      "   595.3   561.3 m", "   603.8   561.3 l st ",
      "    19.8   362.8 m", "    28.3   362.8 l st ", "    -8.5   362.8 m", "(Imin ) s",
      "   595.3   362.8 m", "   603.8   362.8 l st ",
      "   609.4   379.8 m", "(Iprim-obs (cps):) s",
      " 703.0 379.8 m", "(   100.00) s",
      " 1 0 0 setrgbcolor",
      "   170.1   362.8 m", "   453.5   561.3 l", "   595.3   462.0 l", "st",
      "   538.6   561.3 m", "   538.6   521.6 l st ",  // 30 cps of 150 over 7 cm
      "   566.9   561.3 m", "   566.9   541.4 l st ",  // 15 cps
      " 0 0 0 setrgbcolor",
  };
  const std::size_t line = index_of(page, "st");  // end of the calculated scan
  ASSERT_NE(line, kNone);
  EXPECT_EQ(span_from(page, " 1 0 0 setrgbcolor", expected.size(), line), expected);
}

// A primary level close to the band's minimum keeps its tick but moves its label a line up,
// so that "Iprim" and "Imin" do not overprint; a level well inside the band is not moved.
TEST(ScanPage, PrimaryLabelKeepsClearOfTheMinimumLabel) {
  ScanPageInput in = small_case();
  in.Iprimscan = 101.0f;  // 0.035 cm above Imin (100 cps over 7 cm for 200 cps)
  const Lines page = page_of(in);
  const Lines expected = {"    19.8   137.1 m", "    28.3   137.1 l st ", "    -8.5   150.2 m", "(Iprim) s"};
  EXPECT_EQ(span_from(page, "    19.8   137.1 m", expected.size()), expected);
}

TEST(ScanPage, MeasuredShiftToTheLeftAndMeasuredPrimaryBelowTheBand) {
  ScanPageInput in = small_case();
  in.psishift = -2;
  in.Imeasprim = 40.0f;  // not above Iminobs: no Iprim mark in the measured band
  const Lines page = page_of(in);
  const Lines expected = {" 1 0 0 setrgbcolor", "    28.3   561.3 m", "   170.1   462.0 l", "   311.8   412.4 l", "st"};
  const std::size_t obs = index_of(page, "(Iprim-obs (cps):) s");
  ASSERT_NE(obs, kNone);
  EXPECT_EQ(span_from(page, " 1 0 0 setrgbcolor", expected.size(), obs), expected);
  EXPECT_EQ(std::count(page.begin(), page.end(), "(Iprim) s"), 1);
}

TEST(ScanPage, ErrorBarsOnlyForATube) {
  ScanPageInput in = small_case();
  auto bars = [](const Lines& page) {
    return std::count_if(page.begin(), page.end(), [](const std::string& r) { return r.rfind("   538.6", 0) == 0; });
  };
  EXPECT_EQ(bars(page_of(in)), 2);
  in.radkind = 1;
  EXPECT_EQ(bars(page_of(in)), 0);
}

TEST(ScanPage, WithoutAMeasuredScanTheCalculatedBandFillsTheFrame) {
  ScanPageInput in = small_case();
  in.havescan = 0;
  const Lines page = page_of(in);
  EXPECT_EQ(index_of(page, "(Imax-obs (cps):) s"), kNone);
  EXPECT_EQ(index_of(page, "(I-obs (cps) ) s"), kNone);
  EXPECT_EQ(index_of(page, "(Iprim-obs (cps):) s"), kNone);
  EXPECT_EQ(index_of(page, " 1 0 0 setrgbcolor"), kNone);
  // "I-calc (cps)" turned at y = 15.5; the band's top at 4.8 + 14 = 18.8 cm.
  const Lines title = {"    19.8   439.4 m", "   90.00 rotate", "(I-calc (cps)) s"};
  EXPECT_EQ(span_from(page, "    19.8   439.4 m", 3), title);
  EXPECT_NE(index_of(page, "    -8.5   532.9 m"), kNone);
}

TEST(ScanPage, ZeimaxTopsTheBandsWhileThePanelShowsTheTrueValues) {
  ScanPageInput in = small_case();
  in.zeimax = 200.0f;
  const Lines page = page_of(in);
  // The panel: true maxima.
  EXPECT_EQ(page[index_of(page, "(Imax-calc(cps):) s") + 2], "(   300.00) s");
  EXPECT_EQ(page[index_of(page, "(Imax-obs (cps):) s") + 2], "(   150.00) s");
  // 300 cps drawn at the top of the calculated band (4.8 + 7 cm), 250 cps as well.
  EXPECT_NE(index_of(page, "   170.1   334.5 l   311.8   334.5 l   453.5   235.3 l   595.3   334.5 l"), kNone);
}

bool finite_text(const std::string& text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("nan") == std::string::npos && lower.find("inf") == std::string::npos &&
         lower.find('*') == std::string::npos;
}

TEST(ScanPage, DegenerateBandsAreFlatAndFinite) {
  struct Case {
    const char* what;
    void (*change)(ScanPageInput&);
    std::string flat_scan;  // the scan's line records, drawn flat at the band's base
  };
  const Case cases[] = {
      {"measured maximum equals minimum",
       [](ScanPageInput& in) {
         in.Imaxobs = in.Iminobs = 75.0f;
         in.aintm = {75.0f, 75.0f, 1.0e20f, 75.0f, 75.0f};
       },
       "   170.1   362.8 m"},
      {"zeimax at the calculated minimum",
       [](ScanPageInput& in) { in.zeimax = 100.0f; },
       "   170.1   136.1 l   311.8   136.1 l   453.5   136.1 l   595.3   136.1 l"},
      {"zeimax below both minima",
       [](ScanPageInput& in) { in.zeimax = 20.0f; },
       "   170.1   136.1 l   311.8   136.1 l   453.5   136.1 l   595.3   136.1 l"},
      {"calculated maximum equals minimum", [](ScanPageInput& in) { in.Imaxcalc = in.Imincalc; },
       "   170.1   136.1 l   311.8   136.1 l   453.5   136.1 l   595.3   136.1 l"},
      {"empty wavelength band",
       [](ScanPageInput& in) {
         in.lammax = in.lammin;
         in.psilam = {{0.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f}};  // a vertical branch pair at +-90 degrees
         in.psia = -100.0f;
         in.psie = 100.0f;
       },
       "   595.3    70.9 l st "},
      {"all measured values zero", [](ScanPageInput& in) {
         in.Imaxobs = in.Iminobs = in.Imeasprim = in.sigmaxobs = in.sigminobs = 0.0f;
         in.aintm.assign(in.aintm.size(), 0.0f);
       },
       "   538.6   561.3 l st "},
      {"no steps per degree", [](ScanPageInput& in) { in.zsw = 0.0f; }, "    28.3   136.1 m"},
      {"empty psi range", [](ScanPageInput& in) { in.psie = in.psia; }, "    28.3   136.1 m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScanPageInput in = small_case();
    c.change(in);
    textio::StringOutput page;
    uplot(in, page);
    EXPECT_TRUE(finite_text(page.text()));
    EXPECT_NE(index_of(split_lines(page.text()), c.flat_scan), kNone);
    EXPECT_EQ(split_lines(page.text()).back(), "showpage");
  }
}

TEST(ScanPage, EmptyWavelengthBandKeepsTheDiagramOnItsBottomEdge) {
  ScanPageInput in = small_case();
  in.lammax = in.lammin;
  in.psia = -100.0f;
  in.psie = 100.0f;
  in.psilam = {{0.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f}};
  const DiagramFrame frame{in.psia, in.psie, 10.0f, in.lammin, in.lammax, 0.0f, 0};
  const DiagramRow row = diagram_row(frame, in.psilam[0]);
  ASSERT_FALSE(row.plus.y.empty());
  for (float y : row.plus.y) EXPECT_EQ(y, 2.5f);
  // The band lines lie on the frame.
  const Lines page = page_of(in);
  EXPECT_NE(index_of(page, "    28.3    70.9 m"), kNone);
  EXPECT_NE(index_of(page, "    28.3   127.6 m"), kNone);
}

TEST(ScanPage, DiagramHeadAndLegend) {
  const Lines page = page_of(small_case());
  const Lines head = {
      "newpath   28.3  70.9 m  0   56.7 rl  566.9 0 rl 0  -56.7 rl closepath ",
      "  0.5 setlinewidth st",
      "[5 0] 0 setdash",
      "    28.3    85.0 m", "   595.3    85.0 l st ",  // top of the K-alpha1 band at 3.0 cm
      "    28.3    99.2 m", "   595.3    99.2 l st ",  // bottom of the K-alpha2 band at 3.5 cm
      "[5 3] 0 setdash",
      "[2 3] 0 setdash",  // the row that reaches nothing: only its dash pattern
      "[5 0] 0 setdash",
      font("Symbol"),
      "  28.3  70.9 m  595.3  70.9 l st  297.6  28.3 m ",
      "(y) s",
  };
  EXPECT_EQ(span_from(page, head[0], head.size()), head);
  // Tick values: psia and psia + 5 xscale (0.4 degrees per cm).
  EXPECT_NE(index_of(page, "(   0.00) s"), kNone);
  EXPECT_NE(index_of(page, "(   2.00) s"), kNone);
  const Lines tail = {font("Symbol"), "    14.2    90.7 m", "(l) s", "    -14.17      0.00  translate"};
  EXPECT_EQ(span_from(page, tail[0], tail.size(), index_of(page, "(y) s")), tail);
}

TEST(ScanPage, LegendCounts) {
  ScanPageInput in = small_case();
  in.nlisted = 0;
  in.ninrange = 4;
  EXPECT_NE(index_of(page_of(in), "(No events) s"), kNone);
  in.nlisted = 2;
  const Lines page = page_of(in);
  EXPECT_NE(index_of(page, "(Events with I(cps) >) s"), kNone);
  EXPECT_NE(index_of(page, "(    10.00) s"), kNone);
}

TEST(ScanPage, NumbersTooLargeComeBackAsMessages) {
  ScanPageInput in = small_case();
  in.Imaxcalc = 2.0e9f;  // above F9.2
  std::vector<PlotMessage> messages;
  page_of(in, &messages);
  EXPECT_EQ(messages, std::vector<PlotMessage>{PlotMessage::NumberTooLarge});
}

// --- rows of the psi-lambda diagram (band 1.0 .. 1.2 Angstrom) ---

DiagramFrame full_turn() { return {-180.0f, 180.0f, 18.0f, 1.0f, 1.2f, 0.0f, 0}; }

// Azimuth az; |h'*|^2 = 2, |h*|^2 = 1, rho^2 = 1: q reaches 1 at about 1.1 Angstrom.
PsiLambdaRow merging(float az, float code = 0.0f) { return {az, 2.0f, 1.0f, 0.4815f, 1.0f, code}; }

TEST(DiagramRow, BranchesFromBottomToTopNeedNoBorderMoves) {
  // G = P: beta is 90 degrees at every wavelength, psi+- = +-90 (x = 20.47 and 1.53 cm).
  const DiagramFrame frame{-95.0f, 95.0f, 9.5f, 1.0f, 1.2f, 0.0f, 0};
  const DiagramRow row = diagram_row(frame, {0.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.0f});
  ASSERT_EQ(row.plus.x.size(), 1001u);
  ASSERT_EQ(row.minus.x.size(), 1001u);
  EXPECT_NEAR(row.plus.x.front(), 1.0f + 185.0f / 9.5f, 1e-4);
  EXPECT_NEAR(row.plus.x.back(), 1.0f + 185.0f / 9.5f, 1e-4);
  EXPECT_NEAR(row.minus.x.back(), 1.0f + 5.0f / 9.5f, 1e-4);
  EXPECT_EQ(row.plus.y.front(), 2.5f);
  EXPECT_EQ(row.plus.y.back(), 4.5f);
  EXPECT_FALSE(row.joined);  // more than 18 cm apart
}

TEST(DiagramRow, BranchesThatMergeAreJoined) {
  const DiagramRow row = diagram_row(full_turn(), merging(0.0f));
  ASSERT_FALSE(row.plus.x.empty());
  ASSERT_EQ(row.plus.x.size(), row.minus.x.size());
  EXPECT_TRUE(row.joined);
  EXPECT_LT(row.plus.x.size(), 1001u);
  EXPECT_GT(row.plus.y.back(), 3.0f);
  EXPECT_LT(row.plus.y.back(), 4.5f);
  EXPECT_NEAR(row.plus.x.back(), row.minus.x.back(), 0.5f);
  EXPECT_NEAR(row.plus.x.front(), 1.0f + (180.0f + 28.7f) / 18.0f, 0.05f);  // beta about 28.7 deg at the bottom
}

TEST(DiagramRow, ALoneBranchEndingInsideGoesToTheNearerBorder) {
  // Over 0..180 degrees only psi+ (0 .. 28.7 degrees) lies in the scan.
  const DiagramFrame frame{0.0f, 180.0f, 9.0f, 1.0f, 1.2f, 0.0f, 0};
  const DiagramRow row = diagram_row(frame, merging(0.0f));
  EXPECT_TRUE(row.minus.x.empty());
  ASSERT_GE(row.plus.x.size(), 2u);
  EXPECT_EQ(row.plus.x.back(), 1.0f);
  EXPECT_NEAR(row.plus.x.front(), 1.0f + 28.7f / 9.0f, 0.05f);  // starts at the bottom: stays
  EXPECT_FALSE(row.joined);
}

// Four steps at a time give the step-by-step branches bit for bit: rows of every kind (reaching
// the sphere or not, merging, folding, out of the scan, not-a-number terms) in frames of both
// foldings, of an empty wavelength band and of a zero psi scale; one DiagramRow serves all.
TEST(DiagramRow, FourStepsAtATimeAsStepByStep) {
  const DiagramFrame frames[] = {full_turn(),
                                 {-95.0f, 95.0f, 9.5f, 1.0f, 1.2f, 0.0f, 0},
                                 {0.0f, 360.0f, 18.0f, 0.5f, 2.5f, 12.5f, 1},
                                 {10.0f, 200.0f, 9.5f, 1.0f, 1.2f, -3.0f, 2},
                                 {-180.0f, 180.0f, 0.0f, 1.0f, 1.2f, 0.0f, 0},
                                 {-180.0f, 180.0f, 18.0f, 1.1f, 1.1f, 0.0f, 0}};
  std::uint32_t state = 7;
  auto uniform = [&state](float low, float high) {
    state = state * 1664525u + 1013904223u;
    return low + (high - low) * static_cast<float>(state >> 8) / 16777216.0f;
  };
  DiagramRow fast;
  for (const DiagramFrame& frame : frames) {
    const DiagramSteps steps = diagram_steps(frame);
    for (int i = 0; i < 300; ++i) {
      PsiLambdaRow row = {uniform(-3.2f, 3.2f), uniform(0.0f, 4.0f), uniform(0.0f, 2.0f), uniform(-1.0f, 1.0f),
                          uniform(0.0f, 2.0f), 1.0f};
      if (i % 50 == 0)
        row[2 + i / 50 % 3] = std::nanf("");
      if (i % 7 == 0)
        row = merging(row[0]);
      DiagramRow plain;
      diagram_row_by_steps(frame, steps, row, plain);
      diagram_row(frame, steps, row, fast);
      SCOPED_TRACE(i);
      EXPECT_EQ(fast.joined, plain.joined);
      for (const auto& [a, b] : {std::pair{&fast.plus, &plain.plus}, std::pair{&fast.minus, &plain.minus}}) {
        ASSERT_EQ(a->x.size(), b->x.size());
        EXPECT_EQ(a->y, b->y);
        for (std::size_t k = 0; k < a->x.size(); ++k)
          ASSERT_EQ(std::bit_cast<std::uint32_t>(a->x[k]), std::bit_cast<std::uint32_t>(b->x[k])) << k;
      }
    }
  }
}

TEST(DiagramRow, WrapAroundSplitsTheBranchOnThePage) {
  // Azimuth 3.0 rad (171.9 degrees): psi+ starts beyond 180, folds to -159, and wraps back.
  const DiagramRow row = diagram_row(full_turn(), merging(3.0f));
  ASSERT_GE(row.plus.x.size(), 2u);
  EXPECT_LT(row.plus.x.front(), 3.0f);
  EXPECT_GT(row.plus.x.back(), 19.0f);
  EXPECT_TRUE(row.joined);

  ScanPageInput in = small_case();
  in.psia = -180.0f;
  in.psie = 180.0f;
  in.psilam = {merging(3.0f, 3.0f)};
  const Lines page = page_of(in);
  const std::size_t from = index_of(page, "[6 4 2 4] 0 setdash");
  const std::size_t to = index_of(page, "[5 0] 0 setdash", from);
  ASSERT_NE(from, kNone);
  ASSERT_NE(to, kNone);
  const Lines part(page.begin() + static_cast<std::ptrdiff_t>(from) + 1, page.begin() + static_cast<std::ptrdiff_t>(to));
  auto ends_with = [](const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
  };
  // The joining stroke, then psi+ in two pieces and psi- in one.
  ASSERT_GE(part.size(), 2u);
  EXPECT_TRUE(ends_with(part[0], " m"));
  EXPECT_TRUE(ends_with(part[1], " l st "));
  EXPECT_EQ(std::count(part.begin(), part.end(), "st"), 3);
  EXPECT_EQ(std::count_if(part.begin(), part.end(), [&](const std::string& r) { return ends_with(r, " m"); }), 4);
  EXPECT_TRUE(finite_text(page.back()));
}

TEST(PageIsDrawn, NeedsEventsAndABandOfHeight) {
  EXPECT_TRUE(page_is_drawn(1, 2.0f, 1.0f));
  EXPECT_FALSE(page_is_drawn(0, 2.0f, 1.0f));
  EXPECT_FALSE(page_is_drawn(5, 1.0f, 1.0f));
  EXPECT_FALSE(page_is_drawn(5, std::nanf(""), 1.0f));
}

// Forty rows (more than a block of rows drawn at a time) in all four dash patterns: over the
// whole circle their branches join, some wrap around it, some reach nothing; over half of it
// many a branch stands alone, the other outside the scan.
ScanPageInput many_rows_case(float psia, float psie) {
  ScanPageInput in = small_case();
  in.psia = psia;
  in.psie = psie;
  in.lammin = 1.0f;
  in.lammax = 1.6f;
  in.psilam.clear();
  for (int i = 0; i < 40; ++i) {
    const float az = -3.0f + 0.15f * static_cast<float>(i);  // radians
    const float proj = 0.05f * static_cast<float>(i % 9) - 0.2f;
    const float g = i % 7 == 0 ? 100.0f : 0.6f + 0.02f * static_cast<float>(i % 5);  // 100: out of reach
    in.psilam.push_back({az, g, 1.0f, proj, 1.0f, static_cast<float>(i % 4)});
  }
  in.nlisted = in.ninrange = static_cast<std::int32_t>(in.psilam.size());
  return in;
}

TEST(ScanPage, SamePageForAnyNumberOfThreads) {
  for (const auto& [psia, psie] : {std::pair{-180.0f, 180.0f}, std::pair{-90.0f, 90.0f}}) {
    SCOPED_TRACE(psia);
    const ScanPageInput in = many_rows_case(psia, psie);
    textio::StringOutput one;
    uplot(in, one, 1);
    const Lines lines = split_lines(one.text());
    // The rows drew polylines, joins and every dash pattern.
    EXPECT_GT(std::count(lines.begin(), lines.end(), "st"), 40);
    EXPECT_GT(std::count_if(lines.begin(), lines.end(), [](const std::string& r) { return r.ends_with(" l st "); }),
              4);
    for (const char* dash : {"[5 0] 0 setdash", "[5 3] 0 setdash", "[2 3] 0 setdash", "[6 4 2 4] 0 setdash"})
      EXPECT_NE(index_of(lines, dash), kNone) << dash;
    for (int threads : {2, 3, 0}) {
      textio::StringOutput page;
      uplot(in, page, threads);
      const Lines got = split_lines(page.text());
      const auto first = std::mismatch(got.begin(), got.end(), lines.begin(), lines.end());
      EXPECT_TRUE(page.text() == one.text())
          << threads << " threads: first different record " << (first.first - got.begin()) + 1;
    }
  }
}

}  // namespace
}  // namespace korva::plot
