// The listed event's column table: the report line it makes, the guarded peak, the CSV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "report/event_columns.h"
#include "textio/write.h"

namespace korva {
namespace {

// Pins what the listed-event code turns one EventRecord into: a fixed-width report line, a
// ListedEvent and a CSV row. The tests share this one sample record and vary its width, because
// the shown peaks are integrals divided by the width. line_of joins the line's layout to its
// values, so a change in either shows up in the report text. The CSV test starts from listed_event
// and then reads the text back by column name.
EventRecord sample_record(float fwhm) {
  EventRecord r;
  r.secondary = {2, 0, -1};
  r.coupling = {0, 2, 3};
  r.F_secondary = 12.5f;
  r.F_coupling = 3.25f;
  r.theta_secondary_rad = 0.3f;
  r.theta_coupling_rad = 0.2f;
  r.phase_secondary_rad = 4.0f;
  r.phase_coupling_rad = 0.1f;
  r.gain_integrated = 7.0f;
  r.loss_integrated = 2.0f;
  r.polarisation = 0.5f;
  r.absorption_root = 1.25f;
  r.direction = 2;
  r.fwhm_deg = fwhm;
  r.beta_deg = 30;
  r.psi_deg = -3;
  r.extinction_code = 3;
  return r;
}

std::string line_of(const EventRecord& r) {
  const textio::Layout line(event_line_layout());
  return textio::format(line, event_line_values(r));
}

TEST(EventColumns, ReportLineAndHeadingKeepTheirLayout) {
  EXPECT_EQ(event_line_layout(),
            "3I4, F8.2, F7.1, F7.2, 3I4, F8.2, F7.1, F7.2, F12.2, F12.2, F6.2, F6.2, A5, F6.3, F8.2, F9.3");
  // Formatted with no values at all, so the heading's layout must consist of literal text.
  const textio::Layout heading(event_heading_layout());
  EXPECT_EQ(textio::format(heading, {}),
            "   H   K   L      F     phi  THETA   H   K   L      F     phi  THETA      Ikorva      Iaufhe"
            "   p12  abs*       FWHM    BETA     PSI\n");
  // Angles are turned from radians into degrees and the phase is wrapped: 4.0 rad is 229.2
  // degrees, printed as -130.8. The peaks are 7 / 0.5 = 14.00 and 2 / 0.5 = 4.00, and the
  // absorption is 1 / 1.25 = 0.80.
  EXPECT_EQ(line_of(sample_record(0.5f)),
            "   2   0  -1   12.50 -130.8  17.19   0   2   3    3.25    5.7  11.46       14.00        4.00"
            "  0.50  0.80  o-i 0.500   30.00   -3.000\n");
}

// An event without a width shows its integral as its peak, in the report and in the interface
// alike: never inf or NaN.
TEST(EventColumns, PeakOfAnEventWithoutWidthIsItsIntegral) {
  // NaN needs its own case because it compares unequal to 0, so a test for zero alone would let it
  // through to the division.
  for (float fwhm : {0.0f, std::nanf("")}) {
    EXPECT_NE(line_of(sample_record(fwhm)).find("        7.00        2.00"), std::string::npos) << fwhm;
    const ListedEvent e = listed_event(sample_record(fwhm), 1, 1.54, true);
    EXPECT_EQ(e.gain, 7.0);
    EXPECT_EQ(e.loss, 2.0);
  }
  EXPECT_EQ(event_peak(7.0f, 0.5f), 14.0f);
}

TEST(EventColumns, ListedEventTakesEveryColumnFromTheRecord) {
  const ListedEvent e = listed_event(sample_record(0.5f), 2, 0.5612, false);
  EXPECT_EQ(e.wavelength_pass, 2);
  EXPECT_EQ(e.wavelength, 0.5612);
  EXPECT_FALSE(e.in_scan);
  EXPECT_EQ(e.secondary, (std::array<int, 3>{2, 0, -1}));
  EXPECT_EQ(e.coupling, (std::array<int, 3>{0, 2, 3}));
  // Here theta is in degrees, while the phase below stays in radians as the record holds it.
  EXPECT_DOUBLE_EQ(e.theta_secondary, 0.3f * 57.29577951308232);
  EXPECT_EQ(e.phase_secondary, 4.0f);
  EXPECT_EQ(e.gain, 14.0);
  // The reciprocal has to be rounded to float: 1 / 1.25 kept in double is not equal to 0.8f.
  EXPECT_EQ(e.absorption, 0.8f);
  EXPECT_EQ(e.direction, 2);
  EXPECT_EQ(e.width, 0.5);
  EXPECT_EQ(e.psi, -3.0);
  EXPECT_EQ(e.gain_integrated, 7.0);
  EXPECT_EQ(e.extinction_code, 3);
}

TEST(EventColumns, CsvHasOneColumnPerFieldAndReadsBackTheSameValues) {
  ListedEvent e = listed_event(sample_record(0.5f), 1, 1.54056, true);
  e.theta_coupling = 0.1 + 0.2;  // needs all 17 digits
  const ListedEvent events[] = {e};
  const std::string csv = events_csv(events);
  const std::string header = csv.substr(0, csv.find('\n'));
  EXPECT_EQ(header.substr(0, 64), "wavelength_pass,wavelength,secondary_h,secondary_k,secondary_l,F");
  std::set<std::string> names;
  std::size_t columns = 0;
  for (const EventColumn& c : event_columns()) {
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    EXPECT_NE(*c.description, '\0') << c.name;
    // An index triple is one entry in the table but fills three CSV columns, h, k and l.
    columns += std::holds_alternative<std::array<int, 3> ListedEvent::*>(c.member) ? 3 : 1;
  }
  // Skips the header and its newline; what is left is a single row only because one event was
  // written.
  const std::string row = csv.substr(header.size() + 1);
  EXPECT_EQ(std::count(header.begin(), header.end(), ',') + 1, static_cast<long>(columns));
  EXPECT_EQ(std::count(row.begin(), row.end(), ',') + 1, static_cast<long>(columns));
  // The cut falls inside the Bragg angle 17.188..., so 17.1 is a prefix and not a rounded value.
  EXPECT_EQ(row.substr(0, 28), "1,1.54056,2,0,-1,12.5,4,17.1");
  EXPECT_NE(row.find(",0.5,"), std::string::npos) << row;
  EXPECT_NE(row.find(",0.30000000000000004,"), std::string::npos) << row;
  // The value under a header name.
  const auto split = [](const std::string& line) {
    // Starting with one empty part keeps empty cells: "a,,b" gives three parts, so keys and cells
    // stay aligned.
    std::vector<std::string> parts(1);
    for (char c : line)
      if (c == ',') parts.emplace_back();
      else if (c != '\n') parts.back() += c;
    return parts;
  };
  const std::vector<std::string> keys = split(header), cells = split(row);
  const auto cell = [&](const std::string& name) {
    // An unknown name gives the index one past the last key, and at() then throws as long as the
    // row has no more cells than the header.
    return cells.at(static_cast<std::size_t>(std::find(keys.begin(), keys.end(), name) - keys.begin()));
  };
  EXPECT_EQ(cell("extinction_code"), "3");
  EXPECT_EQ(cell("in_scan"), "1");
  EXPECT_EQ(cell("coupling_l"), "3");
  EXPECT_EQ(cell("phase_coupling"), "0.1");  // 0.1f, not 0.10000000149011612
  EXPECT_EQ(events_csv({}), header + "\n");
}

}  // namespace
}  // namespace korva
