// The pen-plotter primitives: page prolog and end, pen, colour, dash, font, frame and origin.
#include "plot/plotter.h"

#include <cmath>

#include "plot/postscript_records.h"
#include "textio/read.h"

namespace korva::plot {

namespace {

// The layout is a function-local static, built on the first call and reused by every later one.
const textio::Layout& text_record() {
  static const textio::Layout layout("A");
  return layout;
}

}  // namespace

// The ended_ test here and in put_records is what closes the page: a primitive that doesn't test
// ended_ itself still writes nothing after it.
void Plotter::put(const textio::Layout& layout, std::span<const textio::Value> values) {
  if (!ended_)
    textio::write(*page_, layout, values);
}

void Plotter::put_records(std::string_view records) {
  if (!ended_)
    page_->put(records);
}

void Plotter::put_text(std::string_view record) { put(text_record(), {record}); }

void Plotter::put_padded(std::string_view record, std::size_t width) {
  put_text(textio::fixed_text(record, width));
}

// Escaping comes last, on text the caller has already cut to length, so a cut can't separate a
// backslash from the character it protects.
void Plotter::put_shown(std::string_view text) {
  static const textio::Layout layout(R"("(", A, ") s")");
  put(layout, {postscript_string(text)});
}

// page_points limits infinities to the field but lets NaN through, so NaN is the one case that
// fails. Both coordinates are tested before anything is written, so no half record reaches the
// page.
bool Plotter::put_point(const textio::Layout& layout, float x, float y, PageField field) {
  const float px = page_points(x, field);
  const float py = page_points(y, field);
  if (std::isnan(px) || std::isnan(py))
    return false;
  put(layout, {px, py});
  return true;
}

void Plotter::plots() {
  static const textio::Layout procedures(
      R"("/m  {moveto} def ", "/l  {lineto} def ", "/s  {show  } def ", "/st {stroke} def ")");
  put_padded(kHeader, kPrologWidth);
  for (std::string_view comment : kDocumentComments) put_padded(comment, kPrologWidth);
  put(procedures, {});
  put_padded(kRlineto, kPrologWidth);
  put_padded(kShowAgain, kPrologWidth);
  for (std::string_view comment : kPageComments) put_padded(comment, kPrologWidth);
  put_padded(kLandscape, kPrologWidth);
}

void Plotter::plot(float x, float y, int pen) {
  static const textio::Layout move(R"(F8.1, F8.1, " m")");
  static const textio::Layout draw(R"(F8.1, F8.1, " l st ")");
  if (ended_)
    return;
  switch (pen) {
    case kPenMove:
      place_lost_ = !put_point(move, x, y, kCoord8);
      break;
    case kPenDraw:
      // A line from a place that was lost cannot be drawn: the pen only moves to its end.
      if (place_lost_)
        place_lost_ = !put_point(move, x, y, kCoord8);
      else
        put_point(draw, x, y, kCoord8);
      break;
    case kPenEndPage:
      // This must be written before ended_ is set, because put drops everything afterwards.
      put_text("showpage");
      ended_ = true;
      break;
    default:
      break;
  }
}

// A number outside the table writes nothing, so the colour selected before stays in force.
void Plotter::newpen(int colour) {
  if (colour >= 0 && colour < static_cast<int>(kColourRecords.size()))
    put_text(kColourRecords[static_cast<std::size_t>(colour)]);
}

void Plotter::dash(int code) {
  if (code >= 0 && code < static_cast<int>(kDashRecords.size()))
    put_text(kDashRecords[static_cast<std::size_t>(code)]);
}

void Plotter::fonts(float size, std::string_view name) {
  static const textio::Layout layout("A30, I4, A18");
  // The size follows "findfont" directly, so it keeps a blank in front of its digits.
  const float points = fit_field(std::trunc(size * kPointsPerCm), PageField{4, 0, false});
  if (std::isnan(points))
    return;
  // The first item fills A30 exactly: "/" (1), the name padded to 20, " findfont" (9). A size of
  // 0.4 cm gives 11.34 points, truncated to 11; the field tops out at 999.
  put(layout, {"/" + textio::fixed_text(name, 20) + " findfont", static_cast<std::int32_t>(points),
               " scalefont setfont"});
}

void Plotter::transl(float x, float y) {
  static const textio::Layout layout(R"(F10.2, F10.2, 2X, "translate")");
  put_point(layout, x, y, kShift10);
}

void Plotter::frame(int /*ignored*/, float x1, float x2, float y1, float y2) {
  static const textio::Layout outline(
      R"("newpath ", F6.1, F6.1, " m  0 ", F6.1, " rl ", F6.1, " 0 rl", " 0 ", F6.1, " rl closepath ")");
  static const textio::Layout width(R"("  0.5 setlinewidth st")");
  // After the start corner come relative sides: up, right, then down by y1 - y2; closepath adds
  // the fourth. From x1 = 2 to x2 = 10 cm, the start is 56.7 and the width 226.8 points. Sides
  // follow a blank, so they may reach 9999, corners only 999.
  const float values[] = {page_points(x1, kCoord6), page_points(y1, kCoord6),
                          page_points(y2 - y1, kExtent6), page_points(x2 - x1, kExtent6),
                          page_points(y1 - y2, kExtent6)};
  bool finite = true;
  for (float v : values) finite = finite && !std::isnan(v);
  // A corner that is not a number leaves out the outline, but the line width is still set.
  if (finite)
    put(outline, {values[0], values[1], values[2], values[3], values[4]});
  // The outline record ends without a stroke; this one sets the width first and then strokes it,
  // so the frame itself is drawn at 0.5.
  put(width, {});
}

}  // namespace korva::plot
