// Report lines before the plot page: the event-count summary for a tube and for one wavelength, the no-plot message.
#include "report/plot_page_report.h"

#include <gtest/gtest.h>

#include <cmath>

#include "textio/units.h"

namespace korva {
namespace {

// Checks the lines that either announce the event count or say that no page follows.
// write_summary_or_no_plot returns true with the summary and false with the no-plot message, so a
// caller can decide on drawing from the result. The second argument picks the wording: 0 adds the
// K-alpha clause, 1 leaves it out. The printed limit is 0.01 times the third argument, here 0.01 x
// 10 = 0.10E+00.
TEST(PlotPageReport, SummaryNamesBothComponentsForATube) {
  textio::StringOutput out;
  EXPECT_TRUE(write_summary_or_no_plot(out, 0, 10.0f, 1234, 300.0f, 100.0f));
  EXPECT_EQ(out.text(),
            "\n\n Number of multiple diffraction events in the 360 degree psi-scan\n"
            " (K-alpha1 + K-alpha2) with intensity >   0.10E+00 :       1234\n");
}

TEST(PlotPageReport, SummaryForOneWavelength) {
  textio::StringOutput out;
  EXPECT_TRUE(write_summary_or_no_plot(out, 1, 500.0f, 7, 2.0f, 1.0f));
  EXPECT_EQ(out.text(),
            "\n\n Number of multiple diffraction events in the 360 degree psi-scan\n"
            " with intensity >   0.50E+01 :          7\n");
}

TEST(PlotPageReport, NoEventsOrAFlatScanGiveTheNoPlotMessage) {
  const std::string message =
      "\n\n The number of multiple diffraction events with intensities > 0.01 times drumin is zero!\n"
      " No graphical output is produced.\n"
      " Please decrease drumin on the sixth input line\n";
  struct Case {
    const char* what;
    std::int32_t nadded;
    float Imaxcalc, Imincalc;
  };
  // A page needs at least one event and a maximum above the minimum. NaN fails every ordered
  // comparison, so the check has to ask for maximum > minimum; asking whether maximum <= minimum
  // would let it pass.
  const Case cases[] = {
      {"no events", 0, 300.0f, 100.0f},
      {"flat calculated scan", 12, 100.0f, 100.0f},
      {"maximum below minimum", 12, 50.0f, 100.0f},
      {"maximum not a number", 12, std::nanf(""), 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    textio::StringOutput out;
    EXPECT_FALSE(write_summary_or_no_plot(out, 0, 10.0f, c.nadded, c.Imaxcalc, c.Imincalc));
    EXPECT_EQ(out.text(), message);
  }
}

}  // namespace
}  // namespace korva
