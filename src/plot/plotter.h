// The pen-plotter primitives that write one landscape PostScript page, in centimetres.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plot/page_units.h"
#include "plot/polyline_text.h"
#include "textio/layout.h"
#include "textio/units.h"
#include "textio/write.h"

namespace korva::plot {

// Lines that drawing a page leaves for the print output (the report writes them).
enum class PlotMessage {
  NumberTooLarge,  // a number above its fixed-point field was left off the page
};

// One page: created by the caller for the page, appending records to the PostScript unit.
// Colour, dash pattern, line width, font and translation live in the PostScript graphics
// state, changed only by the records written; the object itself keeps whether the page has
// ended, whether the pen's place was lost to a coordinate that is not a number, and the
// report messages.
class Plotter {
public:
  explicit Plotter(textio::OutputUnit& page) : page_(&page) {}

  // Starts the page: the prolog with the procedures m, l, s, st, rl and the landscape turn.
  void plots();
  // Moves the pen (pen 3), draws a stroked line to (x, y) cm (pen 2) or ends the page (999).
  void plot(float x, float y, int pen);
  // Shows the first nchar characters of text at (x, y) cm, turned by angle degrees when > 0.
  void symbol(float x, float y, float height, std::string_view text, float angle, int nchar);
  // Shows value at (x, y) cm: Fw.d for ndec = 10w + d, or as the nearest integer for ndec <= 0.
  void number(float x, float y, float height, float value, float angle, int ndec);
  // Selects the colour: 0 black, 1 red, 2 green, 3 blue.
  void newpen(int colour);
  // Draws the rectangle (x1, y1)-(x2, y2) cm and sets the line width 0.5 for what follows.
  void frame(int ignored, float x1, float x2, float y1, float y2);
  // Draws the polyline through (1 + i dx, yarr[i]) cm.
  void line(float dx, std::span<const float> yarr);
  // Draws yarr shifted by shift steps along x (step i at 1 + (i + shift) dx cm), leaving out
  // the missing values (1.0e20 and above).
  void line2(float dx, std::span<const float> yarr, std::int32_t shift);
  // Draws the polyline through (xarr[i], yarr[i]) cm, split once where it wraps around
  // (the last x jump above 0.8 xlen); its y fields are kept for the next (see put_polyline).
  void line1(std::span<const float> xarr, std::span<const float> yarr, float xlen);
  // Draws a horizontal axis of length cm with its label, 21 ticks 1 cm apart and a value
  // (first + i step) under every fifth tick; leaves Courier-Bold as the font.
  void axis(float x, float y, std::string_view label, int nlabel, float length, float angle, float first,
            float step);
  // Writes the legend of the psi-lambda diagram ("symbo1": all, none, or the events above drumin).
  void symbo1(int nplot, int nall, float drumin);
  // Selects the dash pattern: 0 solid, 1 long dashes, 2 short dashes, 3 dash-dot.
  void dash(int code);
  // Selects the font name (20 characters) scaled to size cm.
  void fonts(float size, std::string_view name);
  // Moves the coordinate origin by (x, y) cm ("transl": translate).
  void transl(float x, float y);
  // Records drawn apart (by a plotter of their own, e.g. on another thread), written as they stand.
  void put_records(std::string_view records);

  // True once the page has ended (plot with pen 999): nothing more is written.
  bool ended() const { return ended_; }
  // Report messages in the order they arose.
  const std::vector<PlotMessage>& messages() const { return messages_; }

private:
  textio::OutputUnit* page_;
  bool ended_ = false;
  bool place_lost_ = false;  // the last move went to a NaN point
  std::vector<PlotMessage> messages_;
  std::string polyline_;  // room for the records of a polyline (only grows: its memory serves the next)
  std::unique_ptr<FieldMemo> y_fields_;  // made with the first polyline of shared y values

  void put(const textio::Layout& layout, std::span<const textio::Value> values);
  void put(const textio::Layout& layout, std::initializer_list<textio::Value> values) {
    put(layout, std::span<const textio::Value>(values.begin(), values.size()));
  }
  void put_text(std::string_view record);                       // the record as it stands
  void put_padded(std::string_view record, std::size_t width);  // blank-padded to width
  void put_shown(std::string_view text);                        // "(text) s"
  // One record layout(X, Y) of the point (x, y) cm; false (nothing written) when not a number.
  bool put_point(const textio::Layout& layout, float x, float y, PageField field);
  // "X Y m" at the first point (fields of `width`), then lines of per_line "X Y l" groups with
  // the further points (all points when repeat_first); points that are not numbers are left
  // out; then "st". With shared_ys (the curves of the psi-lambda diagram, whose y values are the
  // wavelength steps of every row) the y fields are kept in a memo and taken from it.
  void put_polyline(std::span<const float> xs, std::span<const float> ys, PageField field, int width,
                    int per_line, bool repeat_first, bool shared_ys = false);
};

}  // namespace korva::plot
