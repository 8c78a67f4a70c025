// Report lines left by drawing the plot page: a number too large for its field.
#include "report/plot_report.h"

#include <gtest/gtest.h>

#include "textio/units.h"

namespace korva {
namespace {

TEST(PlotReport, NumberTooLargeGoesToThePrintOutputNotThePage) {
  textio::StringOutput page;
  textio::StringOutput report;
  plot::Plotter plotter(page);
  plotter.number(1.0f, 1.0f, 0.4f, 250000.0f, 0.0f, 72);
  plotter.number(1.0f, 1.0f, 0.4f, 2.0f, 0.0f, 72);
  plotter.number(1.0f, 1.0f, 0.4f, 1.0e12f, 0.0f, 92);
  write_plot_messages(plotter.messages(), report);
  EXPECT_EQ(report.text(), "the number is to large\nthe number is to large\n");
  EXPECT_EQ(page.text(), "  28.3  28.3 m\n  28.3  28.3 m\n(   2.00) s\n  28.3  28.3 m\n");
}

}  // namespace
}  // namespace korva
