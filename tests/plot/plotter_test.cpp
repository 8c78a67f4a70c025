// Records of the plotter primitives: each call and the exact lines it appends to the page.
#include "plot/plotter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../text_lines.h"
#include "plot/polyline_text.h"
#include "textio/units.h"
#include "textio/write.h"

namespace korva::plot {
namespace {

using korva::testing::split_lines;
using Lines = std::vector<std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// `s` must not be longer than `n`: the subtraction is unsigned and would wrap to a huge count.
std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// One row of a table: the calls made on a fresh plotter and the records they must leave, compared
// exactly, blanks included.
struct Case {
  const char* what;
  std::function<void(Plotter&)> calls;
  Lines records;
};

// Runs the calls on a new page and plotter and returns the page as lines. The prolog appears only
// if the calls ask for it with plots(), so most tables list just the records of the primitive
// under test.
Lines records_of(const std::function<void(Plotter&)>& calls, std::vector<PlotMessage>* messages = nullptr) {
  textio::StringOutput page;
  Plotter plotter(page);
  calls(plotter);
  // The messages live in the plotter, which ends with this function, so they are copied out for a
  // caller that wants them.
  if (messages)
    *messages = plotter.messages();
  return split_lines(page.text());
}

// Each case gets its own plotter, so a finished page or a pending move in one case cannot affect
// the next.
void expect_records(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(records_of(c.calls), c.records);
  }
}

// The page says in its own comments that it is one landscape page, so viewers show it upright.
TEST(Plotter, PrologIsTenRecordsOfFixedWidth) {
  const Lines records = records_of([](Plotter& p) { p.plots(); });
  const Lines expected = {
      pad("%!PS-Adobe-3.0", 70),
      pad("%%Orientation: Landscape", 70),
      pad("%%Pages: 1", 70),
      pad("%%EndComments", 70),
      "/m  {moveto} def /l  {lineto} def /s  {show  } def /st {stroke} def ",
      pad("/rl {rlineto} def", 70),
      pad("/s  {show  } def", 70),
      pad("%%Page: 1 1", 70),
      pad("%%PageOrientation: Landscape", 70),
      pad("610 20 translate 90 rotate", 70),
  };
  EXPECT_EQ(records, expected);
  // The record with the four short names is written at its own length, 4 * 17 = 68, and is not
  // padded to 70 like the others.
  EXPECT_EQ(records[4].size(), 68u);
}

TEST(Plotter, PenColourDashFontAndOrigin) {
  // Coordinates are in centimetres and the page is in points, 72 / 2.54 = 28.346 to the
  // centimetre: 4.8 cm becomes 136.1. Pen 3 moves, pen 2 draws and strokes, and codes 1 and 0
  // write nothing.
  expect_records({
      {"move", [](Plotter& p) { p.plot(1.0f, 4.8f, 3); }, {"    28.3   136.1 m"}},
      {"draw", [](Plotter& p) { p.plot(21.0f, 4.8f, 2); }, {"   595.3   136.1 l st "}},
      {"unknown pen codes", [](Plotter& p) { p.plot(1.0f, 1.0f, 1); p.plot(1.0f, 1.0f, 0); }, {}},
      {"end of page, then nothing more",
       [](Plotter& p) {
         // Code 999 writes showpage and closes the page. The calls below cover a move, the prolog,
         // a colour, a number too large, polylines, an axis, the legend and a second 999, and none
         // may add a record after it.
         p.plot(5.0f, 5.0f, 999);
         p.plot(1.0f, 1.0f, 3);
         p.plots();
         p.newpen(1);
         p.number(1.0f, 1.0f, 0.4f, 1.0e9f, 0.0f, 72);
         p.line(1.0f, std::vector<float>{1.0f, 2.0f});
         p.axis(1.0f, 2.5f, "y", -1, 20.0f, 0.0f, 0.0f, 1.0f);
         p.symbo1(1, 1, 0.0f);
         p.plot(1.0f, 1.0f, 999);
       },
       {"showpage"}},
      {"colours",
       [](Plotter& p) {
         // Codes 0 to 3 have a colour. The codes 5 and -1 are ignored, with no fallback to black.
         for (int c : {0, 1, 2, 3, 5, -1}) p.newpen(c);
       },
       {" 0 0 0 setrgbcolor", " 1 0 0 setrgbcolor", " 0 1 0 setrgbcolor", " 0 0 1 setrgbcolor"}},
      {"dashes",
       [](Plotter& p) {
         // The dash patterns follow the same rule as the colours: 7 and -1 leave the current
         // pattern as it is.
         for (int c : {0, 1, 2, 3, 7, -1}) p.dash(c);
       },
       {"[5 0] 0 setdash", "[5 3] 0 setdash", "[2 3] 0 setdash", "[6 4 2 4] 0 setdash"}},
      {"fonts truncate the size",
       [](Plotter& p) {
         // 0.4 cm is 11.34 points and 0.5 cm is 14.17, cut to 11 and 14.
         p.fonts(0.4f, "Times-Roman");
         p.fonts(0.5f, "Times-Bold");
       },
       {"/Times-Roman          findfont  11 scalefont setfont",
        "/Times-Bold           findfont  14 scalefont setfont"}},
      {"translation", [](Plotter& p) { p.transl(-0.5f, 0.0f); }, {"    -14.17      0.00  translate"}},
      {"frame and line width",
       [](Plotter& p) { p.frame(1, 1.0f, 21.0f, 4.5f, 20.3f); },
       {"newpath   28.3 127.6 m  0  447.9 rl  566.9 0 rl 0 -447.9 rl closepath ", "  0.5 setlinewidth st"}},
  });
}

TEST(Plotter, TextsAndTurnedTexts) {
  // nchar decides the length of the text, whatever the string holds: shorter strings are padded
  // with blanks, longer ones cut. A positive angle turns the page, writes, moves back to the start
  // and turns by the opposite angle, so that later records are not rotated.
  expect_records({
      {"no angle: two records, text blank-padded to nchar",
       [](Plotter& p) { p.symbol(1.0f, 20.5f, 0.5f, "abc", 0.0f, 5); },
       {"    28.3   581.1 m", "(abc  ) s"}},
      {"negative angle writes no rotation",
       [](Plotter& p) { p.symbol(1.0f, 20.5f, 0.5f, "abcdef", -90.0f, 2); },
       {"    28.3   581.1 m", "(ab) s"}},
      {"angle 90: five records",
       [](Plotter& p) { p.symbol(0.7f, 15.5f, 0.5f, "I-obs (cps)", 90.0f, 12); },
       {"    19.8   439.4 m", "   90.00 rotate", "(I-obs (cps) ) s", "  19.8 439.4 m", "  -90.00 rotate"}},
      {"nchar 0", [](Plotter& p) { p.symbol(1.0f, 1.0f, 0.5f, "abc", 0.0f, 0); }, {"    28.3    28.3 m", "() s"}},
      {"at most 86 characters",
       [](Plotter& p) { p.symbol(1.0f, 1.0f, 0.5f, std::string(100, 'x'), 0.0f, 100); },
       {"    28.3    28.3 m", "(" + std::string(86, 'x') + ") s"}},
      // Paired parentheses stay as they stand; a lone one or a backslash would break the page.
      {"unpaired parenthesis and backslash escaped",
       [](Plotter& p) {
         // nchar counts the characters before escaping, 7 and 8 here, so the written strings are
         // longer. In the second text the first parenthesis closes nothing and is escaped, while
         // the pair around d stays.
         p.symbol(1.0f, 1.0f, 0.5f, "Si (111", 0.0f, 7);
         p.symbol(1.0f, 1.0f, 0.5f, "a)b\\c(d)", 0.0f, 8);
       },
       {"    28.3    28.3 m", "(Si \\(111) s", "    28.3    28.3 m", "(a\\)b\\\\c(d)) s"}},
  });
}

TEST(Plotter, NumberFields) {
  // The last argument is a format code: 72 means F7.2, 64 means F6.4, and 0 or less an integer. A
  // value above 10^(width - decimals) is refused, but one at or below it can still be too wide:
  // 100000 equals the limit of F7.2 and fills the field with asterisks. Negative values skip the
  // limit.
  expect_records({
      {"zero as I2", [](Plotter& p) { p.number(1.0f, 1.0f, 0.4f, 0.0f, 0.0f, -1); }, {"  28.3  28.3 m", "( 0) s"}},
      {"7.0 in F5.0", [](Plotter& p) { p.number(1.0f, 1.0f, 0.4f, 7.0f, 0.0f, 50); }, {"  28.3  28.3 m", "(   7.) s"}},
      {"F6.4", [](Plotter& p) { p.number(1.0f, 1.0f, 0.4f, 1.5406f, 0.0f, 64); }, {"  28.3  28.3 m", "(1.5406) s"}},
      {"at the limit it is written, as asterisks",
       [](Plotter& p) { p.number(1.0f, 1.0f, 0.4f, 100000.0f, 0.0f, 72); },
       {"  28.3  28.3 m", "(*******) s"}},
      {"negative values are never refused",
       [](Plotter& p) { p.number(1.0f, 1.0f, 0.4f, -5000.0f, 0.0f, 72); },
       {"  28.3  28.3 m", "(*******) s"}},
      {"integers: one column for the sign",
       [](Plotter& p) {
         // Halves round away from zero, 2.5 to 3 and -2.5 to -3. The last value shows the float's
         // own precision: near 1.2e8 floats lie 8 apart, so 123456789 is held as 123456792.
         p.number(1.0f, 1.0f, 0.4f, 123.0f, 0.0f, 0);
         p.number(1.0f, 1.0f, 0.4f, -123.0f, 0.0f, -1);
         p.number(1.0f, 1.0f, 0.4f, 2.5f, 0.0f, -1);
         p.number(1.0f, 1.0f, 0.4f, -2.5f, 0.0f, -1);
         p.number(1.0f, 1.0f, 0.4f, 123456789.0f, 0.0f, -1);
       },
       {"  28.3  28.3 m", "( 123) s", "  28.3  28.3 m", "(-123) s", "  28.3  28.3 m", "( 3) s", "  28.3  28.3 m",
        "(-3) s", "  28.3  28.3 m", "( 123456792) s"}},
      {"a code without a width writes the move only",
       [](Plotter& p) {
         // Neither 5 nor 105 gives a usable field, so the move stands without a text behind it.
         p.number(1.0f, 1.0f, 0.4f, 1.0f, 0.0f, 5);
         p.number(1.0f, 1.0f, 0.4f, 1.0f, 0.0f, 105);
       },
       {"  28.3  28.3 m", "  28.3  28.3 m"}},
  });
}

TEST(Plotter, NumberTooLargeLeavesAMoveAndAMessage) {
  struct Too {
    const char* what;
    float value;
    int ndec;
  };
  // The limits follow from the code: 10^(7 - 2) for F7.2 and 10^(2 - 3) = 0.1 for F2.3, which 0.2
  // exceeds. For integers the bound is the 32-bit range, up to 2147483647, and NaN has no integer
  // value at all.
  const Too cases[] = {{"above 10^5 in F7.2", 100001.0f, 72},
                       {"above 10^-1 in F2.3", 0.2f, 23},
                       {"Inf in F7.2", kInf, 72},
                       {"beyond a 32-bit integer", 3.0e9f, -1},
                       {"NaN as an integer", kNaN, 0}};
  for (const Too& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PlotMessage> messages;
    const Lines records =
        records_of([&](Plotter& p) { p.number(1.0f, 1.0f, 0.4f, c.value, 0.0f, c.ndec); }, &messages);
    // The move comes before the check and therefore stays on the page. Callers learn of the
    // dropped text from the single message.
    EXPECT_EQ(records, Lines{"  28.3  28.3 m"});
    EXPECT_EQ(messages, std::vector<PlotMessage>{PlotMessage::NumberTooLarge});
  }
  std::vector<PlotMessage> messages;
  // The counterpart just below the limit: 99999 gives no message although 99999.00 needs eight
  // columns. The message stands for the limit, not for a text that fits its field.
  records_of([](Plotter& p) { p.number(1.0f, 1.0f, 0.4f, 99999.0f, 0.0f, 72); }, &messages);
  EXPECT_TRUE(messages.empty());
}

TEST(Plotter, Polylines) {
  const std::vector<float> ramp{1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  // The values are y in centimetres, and the first argument is the distance between points in x,
  // which starts at 1 cm. Each polyline ends with its own stroke record, and long ones are broken
  // into records of a fixed number of groups.
  expect_records({
      {"line: four groups to a record",
       [](Plotter& p) { p.line(1.0f, std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}); },
       {"    28.3    28.3 m",
        "    56.7    56.7 l    85.0    85.0 l   113.4   113.4 l   141.7   141.7 l",
        "   170.1   170.1 l", "st"}},
      {"line2 shift +2: values 1..3 at positions 2..4",
       [&](Plotter& p) { p.line2(1.0f, ramp, 2); },
       {"    85.0    28.3 m", "   113.4    56.7 l", "   141.7    85.0 l", "st"}},
      {"line2 shift -2: values 3..5 at positions 0..2",
       [&](Plotter& p) { p.line2(1.0f, ramp, -2); },
       {"    28.3    85.0 m", "    56.7   113.4 l", "    85.0   141.7 l", "st"}},
      {"line2 leaves out missing values, the first one too",
       [](Plotter& p) { p.line2(1.0f, std::vector<float>{1.0e20f, 1.0f, 3.0e20f, 3.0f}, 0); },
       {"    56.7    28.3 m", "   113.4    85.0 l", "st"}},
      {"line2 with nothing in range",
       [&](Plotter& p) {
         // A shift of 5 or -7 pushes all five values out, and the smallest 32-bit integer is
         // included because it has no positive counterpart to negate it to. The stroke is still
         // written when no point is left.
         p.line2(1.0f, ramp, 5);
         p.line2(1.0f, ramp, -7);
         p.line2(1.0f, ramp, std::numeric_limits<std::int32_t>::min());
         p.line2(1.0f, std::vector<float>{1.0e20f, 1.0e20f}, 0);
       },
       {"st", "st", "st", "st"}},
      {"line1 breaks where x wraps (jump 19 > 16)",
       [](Plotter& p) {
         // The step from 20.5 to 1.5 is taken as a passage round the edge, so the line is stroked
         // and starts again instead of crossing the page. Every part draws to its own first point
         // after moving there.
         p.line1(std::vector<float>{19.5f, 20.5f, 1.5f, 2.5f}, std::vector<float>{3.0f, 3.0f, 4.0f, 4.0f}, 20.0f);
       },
       {" 552.8  85.0 m", " 552.8  85.0 l 581.1  85.0 l", "st", "  42.5 113.4 m", "  42.5 113.4 l  70.9 113.4 l",
        "st"}},
      {"line1 without a jump: point 1 twice, five groups to a record",
       [](Plotter& p) {
         // The repeated first point makes seven positions of six points: one move and six draws,
         // which split into records of five and one.
         p.line1(std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}, std::vector<float>(6, 1.0f), 20.0f);
       },
       {"  28.3  28.3 m", "  28.3  28.3 l  56.7  28.3 l  85.0  28.3 l 113.4  28.3 l 141.7  28.3 l",
        " 170.1  28.3 l", "st"}},
      {"line1 jump at the last point: the second part is that point alone",
       [](Plotter& p) {
         // The last step is 18, also above 16. The part left over has one point, and the draw to
         // that same point still puts something on the page.
         p.line1(std::vector<float>{1.0f, 2.0f, 20.0f}, std::vector<float>{1.0f, 1.0f, 1.0f}, 20.0f);
       },
       {"  28.3  28.3 m", "  28.3  28.3 l  56.7  28.3 l", "st", " 566.9  28.3 m", " 566.9  28.3 l", "st"}},
  });
}

TEST(Plotter, AxisLineLabelTicksAndValues) {
  const Lines r = records_of([](Plotter& p) { p.axis(1.0f, 2.5f, "y", -1, 20.0f, 0.0f, 0.0f, 18.0f); });
  // Three records of head, then two for each of the 21 ticks from 0 to 20 cm, and two more for
  // each of the five values, which stand at every fifth tick.
  ASSERT_EQ(r.size(), 3u + 21u * 2u + 5u * 2u);
  const Lines head(r.begin(), r.begin() + 7);
  EXPECT_EQ(head, (Lines{"  28.3  70.9 m  595.3  70.9 l st  297.6  28.3 m ", "(y) s",
                         pad("/Courier-Bold findfont [10 0 0 12 0 0] makefont setfont", 80), "  28.3  70.9 m",
                         "  28.3  62.4 l st ", "   1.4  48.2 m", "(   0.00) s"}));
  const Lines tail(r.end() - 4, r.end());
  EXPECT_EQ(tail, (Lines{" 595.3  70.9 m", " 595.3  62.4 l st ", " 568.3  48.2 m", "( 360.00) s"}));
  // Counts up to the text: 3 of the head, 4 for tick 0 with its value, 2 for each of ticks 1 to 4,
  // 2 for tick 5 itself and 1 for the move of its value. At 18 degrees per cm, tick 5 reads 90.
  EXPECT_EQ(r[3 + 4 + 4 * 2 + 2 + 1], "(  90.00) s");  // the value under tick 5
}

TEST(Plotter, AxisValuesTooLargeAreReported) {
  std::vector<PlotMessage> messages;
  // Values from 1.0e6 on exceed the limit of the value field, so each of the five leaves its move
  // and one message. Ticks and label are not affected. The label's count is 3 here and -1 in the
  // test above, and the sign does not change its length.
  const Lines r = records_of([](Plotter& p) { p.axis(1.0f, 2.5f, "psi", 3, 20.0f, 0.0f, 1.0e6f, 1.0f); }, &messages);
  EXPECT_EQ(r.size(), 3u + 21u * 2u + 5u);
  EXPECT_EQ(r[1], "(psi) s");
  EXPECT_EQ(messages.size(), 5u);
}

TEST(Plotter, LegendOfTheDiagram) {
  const std::string times = pad("/Times-Roman findfont [14 0 0 14 0 0] makefont setfont", 80);
  const std::string symbol = pad("/Symbol findfont [14 0 0 14 0 0] makefont setfont", 80);
  // The lower two lines of the legend are the same in every case; the font changes to Symbol for
  // the two Greek letters and back again.
  const Lines rest = {" 623.6  93.5 m", "(are plotted in the) s", " 623.6  76.5 m", symbol, "(y-l) s", times,
                      "(-diagram) s"};
  // Takes the head by value, so the shared rest can be appended without changing either list for
  // the next case.
  auto with_rest = [&](Lines head) {
    head.insert(head.end(), rest.begin(), rest.end());
    return head;
  };
  // The first two arguments are compared before the first is tested for zero: 0 of 0 counts as all
  // events, 0 of 5 as none. Only a true part, such as 3 of 5, prints the threshold.
  expect_records({
      {"all events", [](Plotter& p) { p.symbo1(5, 5, 1.5f); }, with_rest({times, " 623.6 110.6 m", "(All events) s"})},
      {"all of none", [](Plotter& p) { p.symbo1(0, 0, 1.5f); }, with_rest({times, " 623.6 110.6 m", "(All events) s"})},
      {"no events", [](Plotter& p) { p.symbo1(0, 5, 1.5f); }, with_rest({times, " 623.6 110.6 m", "(No events) s"})},
      {"events above drumin",
       [](Plotter& p) { p.symbo1(3, 5, 1234.5f); },
       with_rest({times, " 623.6 110.6 m", "(Events with I(cps) >) s", " 737.0 110.6 m", "(  1234.50) s"})},
  });
}

// Coordinates that are not numbers or do not fit their fields never reach the page as such.
TEST(Plotter, CoordinatesStayNumbersInsideTheirFields) {
  expect_records({
      {"huge and infinite coordinates go to the field's limits, leaving a blank between numbers",
       [](Plotter& p) {
         // plot has eight columns for a coordinate and number has six, so their limits differ:
         // 99999.0 and -9999.0 against 999.0 and -99.0. Each limit is one column short of its
         // field, because without a blank two numbers would run together and be read as one.
         p.plot(1.0e30f, -1.0e30f, 3);
         p.plot(kInf, 1.0f, 2);
         p.number(-kInf, kInf, 0.4f, 1.0f, 0.0f, 20);
         p.transl(-1.0e9f, 1.0e9f);
       },
       {" 99999.0 -9999.0 m", " 99999.0    28.3 l st ", " -99.0 999.0 m", "(1.) s", " -99999.00 999999.00  translate"}},
      {"a move to NaN makes the next draw a move",
       [](Plotter& p) {
         // A draw needs a current point, and the skipped move has set none. The first good draw
         // therefore becomes the move, and the one after it draws normally.
         p.plot(kNaN, 1.0f, 3);
         p.plot(2.0f, 2.0f, 2);
         p.plot(3.0f, 3.0f, 2);
       },
       {"    56.7    56.7 m", "    85.0    85.0 l st "}},
      {"texts, numbers and origin at NaN are left out",
       [](Plotter& p) {
         // The calls are dropped as a whole. For the turned text this matters most, since a
         // rotation written without its counterpart would turn the rest of the page.
         p.symbol(kNaN, 1.0f, 0.5f, "abc", 90.0f, 3);
         p.number(1.0f, kNaN, 0.4f, 1.0f, 0.0f, 10);
         p.transl(kNaN, 0.0f);
         p.fonts(kNaN, "Times-Roman");
       },
       {}},
      {"frame at NaN still sets the line width",
       [](Plotter& p) { p.frame(1, kNaN, 21.0f, 4.5f, 20.3f); },
       {"  0.5 setlinewidth st"}},
      {"huge font size and turn",
       [](Plotter& p) {
         // The size is 2835 points before it is held at 999. The turn is limited before both
         // rotations are written, so they still cancel.
         p.fonts(100.0f, "Symbol");
         p.symbol(1.0f, 1.0f, 0.5f, "x", 1.0e9f, 1);
       },
       {"/Symbol               findfont 999 scalefont setfont", "    28.3    28.3 m", "  999.00 rotate", "(x) s",
        "  28.3  28.3 m", " -999.00 rotate"}},
      {"polyline points at NaN are left out",
       [](Plotter& p) {
         // The remaining points keep their places, 2 and 4 cm, and are joined across the gap; the
         // line is not broken. A NaN spacing leaves line2 without any position, and just the
         // stroke remains.
         p.line(1.0f, std::vector<float>{kNaN, 1.0f, kNaN, 2.0f});
         p.line1(std::vector<float>{1.0f, kNaN, 2.0f}, std::vector<float>{1.0f, 1.0f, 1.0f}, 20.0f);
         p.line2(kNaN, std::vector<float>{1.0f}, 0);
       },
       {"    56.7    28.3 m", "   113.4    56.7 l", "st", "  28.3  28.3 m", "  28.3  28.3 l  56.7  28.3 l", "st",
        "st"}},
  });
}

}  // namespace
}  // namespace korva::plot

namespace {

// The polyline as the output statements (Fw.1, Fw.1, " m") and per_line(Fw.1, Fw.1, " l") and
// ("st") write it.
std::string polyline_by_statements(const std::vector<float>& px, const std::vector<float>& py, int width,
                                   int per_line, bool repeat_first) {
  const std::string w = std::to_string(width);
  // The width is inserted into the layouts as text, so one function serves both the six and the
  // eight column records.
  const korva::textio::Layout move("F" + w + ".1, F" + w + ".1, \" m\"");
  const korva::textio::Layout groups(std::to_string(per_line) + "(F" + w + ".1, F" + w + ".1, \" l\")");
  std::string text;
  std::vector<korva::textio::Value> further;
  for (std::size_t i = 0; i < px.size(); ++i) {
    // The first point has its own record with the move. With repeat_first it also goes into the
    // groups, as line1 draws it; otherwise it is left out of them.
    if (i == 0) text += korva::textio::format(move, {px[0], py[0]});
    if (i == 0 && !repeat_first) continue;
    further.emplace_back(px[i]);
    further.emplace_back(py[i]);
  }
  // With one point and no repetition there are no groups, and with no points not even a move, so
  // the text may be the stroke alone.
  if (!further.empty()) text += korva::textio::format(groups, further);
  return text + korva::textio::format(korva::textio::Layout("\"st\""), {});
}

}  // namespace

// Also with a memo of y fields shared by all cases, so that its fields are found again, under
// the other width too.
TEST(PlotterPolyline, RecordsEqualTheOutputStatements) {
  korva::plot::FieldMemo memo;
  // The numbers of points lie around multiples of four and five, where a record is just filled or
  // a new one begins, and include 0 and 1.
  for (int width : {6, 8})
    for (int per_line : {4, 5})
      for (bool repeat_first : {false, true})
        for (std::size_t n : {0u, 1u, 2u, 4u, 5u, 6u, 9u, 10u, 11u, 23u}) {
          std::vector<float> px, py;
          for (std::size_t i = 0; i < n; ++i) {
            px.push_back(-3.25f + 97.37f * static_cast<float>(i));
            // Every third y is too wide for either field and must come out as asterisks. The
            // others lie near zero on both sides, such as -0.049 for the second index after the
            // first, where rounding and the sign of zero are decided.
            py.push_back(i % 3 == 0 ? 12345678.0f : 0.05f * static_cast<float>(i) - 0.149f);
          }
          const std::string expected = polyline_by_statements(px, py, width, per_line, repeat_first);
          EXPECT_EQ(korva::plot::polyline_text(px, py, width, per_line, repeat_first), expected)
              << width << " " << per_line << " " << repeat_first << " " << n;
          // The memo still holds fields from the earlier cases, and the same y values come back
          // under both widths. A field stored for six columns must not be handed out for eight, so
          // the width has to count in the lookup.
          EXPECT_EQ(korva::plot::polyline_text(px, py, width, per_line, repeat_first, &memo), expected)
              << width << " " << per_line << " " << repeat_first << " " << n << " with the memo";
        }
}
