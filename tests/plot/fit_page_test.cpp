// The fit page: rounded values with uncertainties, the residual axis, and a whole page with
// its points, missing values and the mark of a fit that cannot be trusted.
#include "plot/fit_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "plot/postscript_page.h"
#include "textio/units.h"

namespace korva::plot {
namespace {

// Counts matches that do not overlap, since each search resumes behind the last match. The text
// looked for must not be empty, or the search would stay in one place and never end.
std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(FitPage, ValuesWithTwoDigitsOfTheirUncertainty) {
  struct Case {
    double value, uncertainty;
    const char* text;
  };
  // The uncertainty sets the decimals for both numbers. 0.1208 keeps two digits as 0.12, so the
  // value gets two decimals and 2.537124 reads 2.54; 0.005988 rounds up to 0.0060, whose last zero
  // is the second digit and has to stay.
  const Case cases[] = {
      {0.0122854, 3.482e-05, "0.012285 +- 0.000035"},
      {0.8000867, 0.005988, "0.8001 +- 0.0060"},
      {2.537124, 0.1208, "2.54 +- 0.12"},
      {1234.6, 56, "1235 +- 56"},
      {98765.4, 1234, "98765 +- 1234"},    // no decimals, the uncertainty in whole numbers
      {-0.00001, 0.01, "0.000 +- 0.010"},  // no "-0.000"
      {5, 0, "5"},                          // held or undetermined: the value alone
      {5, NAN, "5"},
      {0.00123456789, INFINITY, "0.00123457"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_with_uncertainty(c.value, c.uncertainty), c.text) << c.value;
}

TEST(FitPage, ResidualAxisHoldsEveryResidual) {
  struct Case {
    std::vector<double> residuals;
    double limit, step;
  };
  // The axis starts at 3 in steps of 1 and grows only when a residual needs more room. The wanted
  // limit is 1.05 times the largest finite one, rounded up to a whole step: 7.9 wants 8.295 and
  // gets 10 in steps of 5, 250 wants 262.5 and gets 300. NAN and INFINITY must not widen it.
  const Case cases[] = {
      {{}, 3, 1},
      {{0.5, -1.2}, 3, 1},
      {{3.5, -1}, 4, 2},  // 3.675 wanted: steps of 2
      {{-7.9, NAN, INFINITY}, 10, 5},
      {{250}, 300, 100},
  };
  for (const Case& c : cases) {
    const ResidualAxis a = residual_axis(c.residuals);
    EXPECT_DOUBLE_EQ(a.limit, c.limit);
    EXPECT_DOUBLE_EQ(a.step, c.step);
    for (double r : c.residuals)
      if (std::isfinite(r)) {
        EXPECT_LE(std::abs(r), a.limit);
      }
  }
}

// Builds a fit whose every number is known, so that the tests can count marks on the page. The
// parameters cover the texts the page test looks for: values with an uncertainty, one undetermined
// and one held.
FitPageInput small_fit(std::size_t points) {
  FitPageInput in;
  in.deck = "decks/si (a).inp";
  in.measured_file = "scan.obs";
  in.title = "Si 2 2 2   ";
  in.h = in.k = in.l = 2;
  in.parameters = {{"psi0", "deg", 0.0123, 0.0004, true, true},
                   {"scale", "", 0.8, 0.01, true, true},
                   {"radius", "um", 84, 0, true, false},
                   {"eta", "deg", 0, 0, false, true}};
  in.chi2 = 95;
  in.reduced_chi2 = 1.01;
  in.degrees_of_freedom = static_cast<int>(points) - 3;
  in.counting = "given: 10 s per step";
  for (std::size_t i = 0; i < points; ++i) {
    const double psi = 176 + 0.01 * static_cast<double>(i);
    in.psi.push_back(psi);
    // A peak of height 10 on a background of 20. With 101 points its top of 30 falls at point 50,
    // where psi is 176.5; at point 0 the exponential is about exp(-25), so only the background is
    // left.
    in.fitted.push_back(20 + 10 * std::exp(-(psi - 176.5) * (psi - 176.5) / 0.01));
    // Even points lie 1 below the curve and odd ones 1 above, so the residuals alternate between
    // -1 and 1 and stay inside the smallest axis of 3.
    in.measured.push_back(in.fitted.back() + (i % 2 ? 1 : -1));
    in.sigma.push_back(1.5);
    in.residuals.push_back(in.measured.back() - in.fitted.back());
  }
  return in;
}

TEST(FitPage, WholePageWithHeaderPointsAndResiduals) {
  const FitPageInput in = small_fit(101);
  textio::StringOutput page;
  draw_fit_page(in, page);
  const std::string& ps = page.text();
  // Searching backwards from position 0 can match only at the very start, so this asks that the
  // page begins with the header.
  EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_EQ(count(ps, "showpage"), 1u);
  EXPECT_NE(ps.find("reflection 2 2 2"), std::string::npos);
  EXPECT_NE(ps.find("decks/si \\(a\\).inp"), std::string::npos);  // escaped for PostScript
  // An uncertainty of 0.0004 with two digits is 0.00040, so the value is written with five
  // decimals as 0.01230.
  EXPECT_NE(ps.find("( = 0.01230)"), std::string::npos);
  EXPECT_NE(ps.find("(\\261)"), std::string::npos);  // the plus-minus sign of the Symbol font
  EXPECT_NE(ps.find("(  \\(undetermined\\))"), std::string::npos);
  EXPECT_NE(ps.find("held: "), std::string::npos);
  // The next test marks its page with a problem text holding this word, so the labels of an
  // ordinary page must not use it.
  EXPECT_EQ(ps.find("parameter"), std::string::npos);  // a trusted fit is not marked
  // Each point twice (measured and residual), the legend's once; few points get error bars.
  EXPECT_EQ(count(ps, " dot"), 2 * in.psi.size() + 1);
  EXPECT_GE(count(ps, "lineto stroke"), in.psi.size());
  // These searches cover the whole page, names included, so no text in the input may itself
  // contain "nan" or "inf".
  EXPECT_EQ(ps.find("nan"), std::string::npos);
  EXPECT_EQ(ps.find("inf"), std::string::npos);
  // The cast matters where char is signed: a byte of 0x80 or more would be negative there and pass
  // the comparison.
  for (char c : ps) EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(FitPage, MissingValuesAreLeftOutAndAnUntrustedFitIsMarked) {
  FitPageInput in = small_fit(400);
  in.problem = "parameter at its bound";
  // Point 10 loses both its dots. Point 20 loses only its fitted value; its measured value and
  // residual are still numbers, so both of its dots remain and the count is 2 * 399 + 1 = 799.
  in.measured[10] = NAN;
  in.residuals[10] = NAN;
  in.fitted[20] = NAN;
  textio::StringOutput page;
  draw_fit_page(in, page);
  const std::string& ps = page.text();
  EXPECT_NE(ps.find("(parameter at its bound)"), std::string::npos);
  EXPECT_EQ(count(ps, " dot"), 2 * (in.psi.size() - 1) + 1);
  EXPECT_EQ(ps.find("nan"), std::string::npos);
  // The fitted line breaks at its missing value: two strokes of it, no error bars.
  const std::size_t fitted_line = ps.find("newpath", ps.find("1.10 setlinewidth"));
  // The fitted line is found by its line width. This has to stop the test, because taking a
  // substring from npos would throw.
  ASSERT_NE(fitted_line, std::string::npos);
  const std::size_t end = ps.find("grestore", fitted_line);
  EXPECT_EQ(count(ps.substr(fitted_line, end - fitted_line), "stroke"), 2u);
}

TEST(PostScriptPage, PolylineBreaksAtValuesThatAreNotNumbers) {
  textio::StringOutput out;
  PostScriptPage p(out);
  const std::vector<float> x{1, 2, 3, 4, 5, 6, 7}, y{1, 1, NAN, 2, 2, 2, 2};
  // The NAN leaves runs of two and four points. Each run takes one moveto and a lineto for each
  // further point, which makes 2 movetos, 1 + 3 = 4 linetos and 2 strokes.
  p.polyline(x, y);
  EXPECT_EQ(count(out.text(), "moveto"), 2u);
  EXPECT_EQ(count(out.text(), "lineto"), 4u);
  EXPECT_EQ(count(out.text(), "stroke"), 2u);
  EXPECT_EQ(out.text().find("nan"), std::string::npos);
}

TEST(PostScriptPage, TickStepsAndTheirTexts) {
  // The span divided by the number of steps is rounded up to 1, 2 or 5 times a power of ten: 3 /
  // 12 = 0.25 gives 0.5, while 140 / 7 = 20 already fits. A span of zero or NAN falls back to 1.
  EXPECT_DOUBLE_EQ(nice_step(3, 12), 0.5);
  EXPECT_DOUBLE_EQ(nice_step(140, 7), 20);
  EXPECT_DOUBLE_EQ(nice_step(0.3, 12), 0.05);
  EXPECT_DOUBLE_EQ(nice_step(0, 5), 1);
  EXPECT_DOUBLE_EQ(nice_step(NAN, 5), 1);
  // The step decides the decimals, not the value: 0.05 needs two and 50 needs none. A tiny
  // negative left by adding up steps must lose its sign.
  EXPECT_EQ(tick_text(176.5, 0.5), "176.5");
  EXPECT_EQ(tick_text(176.25, 0.05), "176.25");
  EXPECT_EQ(tick_text(-1e-12, 0.2), "0.0");
  EXPECT_EQ(tick_text(150, 50), "150");
}

}  // namespace
}  // namespace korva::plot
