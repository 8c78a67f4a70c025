// Free-form drawing of a landscape PostScript page in centimetres (the map and fit pages).
#include "plot/postscript_page.h"

#include <algorithm>
#include <cmath>

namespace korva::plot {

namespace {

// Turns drawing calls into PostScript records: coordinates are converted from centimetres to
// points, formatted, and passed through raw(), which ends each with a newline and hands it to the
// output unit. begin() comes first, since it turns the axes and defines the procedures that runs()
// calls. Colour, width, dash and font stay in force in the PostScript state until changed, so they
// are set before the drawing they apply to. The free functions at the end choose axis steps and
// format tick labels.
constexpr float kPointsPerCm = 28.3465f;
// The order matters: with the origin moved first, a point (x, y) lands at (610 - y, 20 + x) on the
// upright sheet.
constexpr std::string_view kLandscape = "610 20 translate 90 rotate";
// Text runs: an array of [(text) /Font size rise] arrays. runwidth leaves their whole width,
// runshow shows them one after the other from the current point.
constexpr std::string_view kRunWidth = "/runwidth {0 exch {aload pop pop selectfont stringwidth pop add} forall} def";
// 4 1 roll tucks the rise under the text, so it survives selectfont and show and can be undone;
// each rise thus counts from the common baseline.
constexpr std::string_view kRunShow =
    "/runshow {{aload pop dup 0 exch rmoveto 4 1 roll selectfont show 0 exch neg rmoveto} forall} def";
constexpr int kPointsPerLine = 4;  // polyline and dot points per record

float pt(float cm) { return cm * kPointsPerCm; }

// Share of the text width to shift by along the baseline; a code other than 0 or 1 aligns right.
double align_share(int align) { return align == 0 ? 0.0 : (align == 1 ? -0.5 : -1.0); }

}  // namespace

std::string postscript_escaped(std::string_view s) {
  std::string t;
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    // Three digits are always written (0xE9 gives \351), so a digit that follows in the text is
    // not taken into the escape.
    if (u >= 0x80) {  // the page stays 7-bit text: octal escapes (symbols of the Symbol font)
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", u);
      t += buf;
      continue;
    }
    if (c == '(' || c == ')' || c == '\\') t += '\\';
    t += c;
  }
  return t;
}

void PostScriptPage::begin(std::string_view title) {
  raw("%!PS-Adobe-3.0");
  raw("%%Title: " + std::string(title));
  raw(kLandscape);
  raw("1 setlinecap 1 setlinejoin");
  raw(kRunWidth);
  raw(kRunShow);
}

void PostScriptPage::raw(std::string_view text) {
  std::string s(text);
  s += '\n';
  out_.put(s);
}

void PostScriptPage::colour(Rgb c) { printf_line("%.3f %.3f %.3f setrgbcolor", c.r, c.g, c.b); }

void PostScriptPage::width(float points) { printf_line("%.2f setlinewidth", points); }

void PostScriptPage::dash(std::string_view pattern) { raw("[" + std::string(pattern) + "] 0 setdash"); }

void PostScriptPage::line(float x0, float y0, float x1, float y1) {
  printf_line("%.2f %.2f moveto %.2f %.2f lineto stroke", pt(x0), pt(y0), pt(x1), pt(y1));
}

void PostScriptPage::box(float x0, float y0, float x1, float y1, const char* op) {
  printf_line("newpath %.2f %.2f moveto %.2f %.2f lineto %.2f %.2f lineto %.2f %.2f lineto closepath %s", pt(x0),
              pt(y0), pt(x1), pt(y0), pt(x1), pt(y1), pt(x0), pt(y1), op);
}

// A path may run over several records, because PostScript reads a newline as plain space; only the
// stroke ends it.
void PostScriptPage::polyline(std::span<const float> x, std::span<const float> y) {
  const std::size_t n = std::min(x.size(), y.size());
  std::string record;
  bool open = false;  // a path is under way
  int in_record = 0;
  char buf[48];
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
      if (open) record += " stroke";
      open = false;
      continue;
    }
    std::snprintf(buf, sizeof buf, open ? " %.2f %.2f lineto" : "newpath %.2f %.2f moveto", pt(x[i]), pt(y[i]));
    // What is pending here belongs to a path already stroked; it is written out so that a new path
    // starts its own record.
    if (!open && !record.empty()) {
      raw(record);
      record.clear();
      in_record = 0;
    }
    record += buf;
    open = true;
    // The last point is held back so that its stroke joins the same record: 8 points give two
    // records, not a third with the stroke alone.
    if (++in_record == kPointsPerLine && i + 1 < n) {
      raw(record);
      record.clear();
      in_record = 0;
    }
  }
  if (open) record += " stroke";
  if (!record.empty()) raw(record);
}

void PostScriptPage::dots(std::span<const float> x, std::span<const float> y, float r) {
  // Redefined on each call, so the radius is stated once and each point needs only its x and y.
  printf_line("/dot {newpath %.2f 0 360 arc fill} def", pt(r));
  const std::size_t n = std::min(x.size(), y.size());
  std::string record;
  int in_record = 0;
  char buf[40];
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
    std::snprintf(buf, sizeof buf, "%s%.2f %.2f dot", record.empty() ? "" : " ", pt(x[i]), pt(y[i]));
    record += buf;
    if (++in_record == kPointsPerLine) {
      raw(record);
      record.clear();
      in_record = 0;
    }
  }
  if (!record.empty()) raw(record);
}

void PostScriptPage::font(std::string_view name, float size_pt) {
  printf_line("/%s findfont %.1f scalefont setfont", std::string(name).c_str(), size_pt);
}

void PostScriptPage::text(float x, float y, std::string_view s, int align, float angle) {
  const std::string t = postscript_escaped(s);
  // The origin moves to the anchor and the axes turn first, so the shift follows the slanted
  // baseline: centred text 40 points wide starts at -20.
  printf_line("gsave %.2f %.2f translate %.1f rotate (%s) dup stringwidth pop %.2f mul 0 moveto show grestore", pt(x),
              pt(y), angle, t.c_str(), align_share(align));
}

// The selectfont calls fall between gsave and grestore, so the font set by font() is still current
// afterwards.
void PostScriptPage::runs(float x, float y, const std::vector<TextRun>& runs, int align, float angle) {
  std::string list = "[";
  char buf[64];
  for (const TextRun& r : runs) {
    std::snprintf(buf, sizeof buf, ") /%s %.1f %.1f]", r.font.c_str(), r.size, r.rise);
    list += "[(" + postscript_escaped(r.text) + buf;
  }
  list += "]";
  printf_line("gsave %.2f %.2f translate %.1f rotate", pt(x), pt(y), angle);
  // The list is duplicated because runwidth consumes one copy and runshow the other; raw() takes
  // it at any length, without the line buffer's limit.
  raw(list + " dup runwidth " + (align == 0 ? "0" : (align == 1 ? "-0.5" : "-1")) + " mul 0 moveto runshow grestore");
}

double nice_step(double span, int max_ticks) {
  if (!(span > 0) || !std::isfinite(span) || max_ticks < 1) return 1;
  const double raw_step = span / max_ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw_step)));
  // The tolerance keeps a quotient a rounding error above 2 from jumping to 5. Span 37 with 5
  // ticks gives 7.4, hence step 10.
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (m * power >= raw_step * (1 - 1e-9)) return m * power;
  return 10 * power;
}

std::string tick_text(double value, double step) {
  int decimals = 0;
  // Step 0.05 gives ceil(1.30) = 2 decimals, and 20 is clamped to 0; the 1e-9 stops a step of 0.1
  // from gaining a second decimal through rounding.
  if (step > 0 && std::isfinite(step))
    decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 9);
  if (std::abs(value) < 0.5 * step) value = 0;  // no "-0.0" from rounding
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace korva::plot
