// Report lines that tell the user where the physics of a run may not be what the deck meant.
#include "report/physics_report.h"

#include <cstdio>

#include "crystal/angles.h"

namespace korva {

namespace {

// Counts the indent of the line but not its line end.
constexpr std::size_t kWidth = 92;  // columns of a wrapped report line

// The number of decimals is passed through the * of the format, so fixed(1.5406, 5) gives
// "1.54060". snprintf cuts a text that is longer than the buffer instead of writing past it.
std::string fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Lines of at most kWidth columns, each starting with `lead`, broken at blanks.
std::string wrapped(std::string_view text, std::string_view first, std::string_view lead) {
  // `line` collects the current line and starts with `first`; finished lines move to `out`. An
  // empty text therefore still gives one line holding `first`.
  std::string out, line(first);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    const std::string_view word = text.substr(i, j - i);
    // The 1 stands for the blank before the word: at 85 columns a word of 6 letters still fits
    // (92), one of 7 does not (93). The second condition keeps a line that holds no more than its
    // lead from being flushed, so a word longer than the width gets a line of its own instead of
    // leaving an empty one before it.
    if (line.size() + word.size() + 1 > kWidth && line.size() > lead.size()) {
      out += line + "\n";
      line = std::string(lead);
    }
    // No blank is added right after the lead or where the line already ends with one. Two blanks
    // in a row in the text yield an empty word, and this test lets them collapse into one.
    if (line.size() > lead.size() && line.back() != ' ') line += ' ';
    line += word;
    // Steps over the blank; after the last word j is the text size, so i passes the end and the
    // loop stops.
    i = j + 1;
  }
  return out + line + "\n";
}

}  // namespace

void write_warning(std::string_view text, textio::OutputUnit& out) {
  // The lead is ten blanks, as long as " Warning: ", so continuation lines align with the text and
  // the length tests in wrapped() fit both kinds of line.
  out.put("\n" + wrapped(text, " Warning: ", "          "));
}

std::string cell_symmetry_warning(const Cell& c, int space_group, const CellSymmetryMismatch& m) {
  // Numbers outside 1 to 230, the range of the space groups, such as 0, are described as explicit
  // operators.
  const std::string group = space_group > 0 && space_group <= 230 ? "space group " + std::to_string(space_group)
                                                                   : "the explicit operators";
  // The deviation and its tolerance are fractions and are multiplied by 100 for the text: 0.0123
  // appears as 1.23 %. The result is one unbroken line; write_warning does the wrapping.
  return "the cell " + fixed(c.a, 4) + " " + fixed(c.b, 4) + " " + fixed(c.c, 4) + " " + fixed(c.alpha, 3) + " " +
         fixed(c.beta, 3) + " " + fixed(c.gamma, 3) + " (third line) does not have the symmetry of " + group +
         " (" + m.system + ": " + m.condition + "); an operator changes the metric by " +
         fixed(100 * m.deviation, 2) + " % (tolerance " + fixed(100 * kCellSymmetryTolerance, 1) +
         " %). Reflections that the group makes equivalent are not, and the scan is not that of the crystal.";
}

// Both wavelengths are shown to 5 decimals, so a difference below that does not show in the text.
std::string dispersion_wavelength_warning(double dispersion_at, double lambda) {
  return "the f', f'' of the chemical symbol lines belong to " + fixed(dispersion_at, 5) +
         " A (dispersion-at= on the fourth line), not to the beam's " + fixed(lambda, 5) +
         " A; add the word xraylib to the fourth line to take them at the beam's wavelength.";
}

std::string dispersion_zero_warning(double lambda) {
  return "f' and f'' of every chemical symbol line are 0 at " + fixed(lambda, 5) +
         " A (no anomalous dispersion); add the word xraylib to the fourth line to take them from xraylib.";
}

void write_radiation_word_error(int line, std::string_view word, std::string_view rule, textio::OutputUnit& out) {
  // With an empty `first` the message starts in column 1 and its continuation lines are indented
  // by one blank. The string_views are copied into strings so that + can join them.
  out.put("\n\n" + wrapped("read-error in the fourth line of the input-file (line " + std::to_string(line) +
                               "): '" + std::string(word) + "': " + std::string(rule),
                           "", " "));
}

// When the intensity was given, `synchrotron` has no influence. The default values are part of the
// text, so they must be kept in step with the defaults the run uses.
void write_incident_source(bool given, bool synchrotron, textio::OutputUnit& out) {
  if (given) {
    out.put(" (I0 as given by the word incident= on the fourth line, or by --incident)\n");
    return;
  }
  out.put(wrapped(std::string("(I0: the default for ") +
                      (synchrotron ? "synchrotron radiation, 1.0E8 (1.1E8 at 1.275 A)" : "a tube or explicit wavelengths, 2.0E7") +
                      "; give the beam's own as incident=I0 on the fourth line, or --incident I0)",
                  " ", " "));
}

// Nothing is calculated here: the caller passes the final drumin. Without the cap it is the
// product, for instance 0.01 x 5000 = 50 counts/s. With the cap drumin is larger than the product,
// so that text says "raised to" instead of showing an equation. The 600 is literal text and must
// change together with the limit.
void write_relative_threshold(float fraction, float strongest, float drumin, bool capped, textio::OutputUnit& out) {
  char text[400];
  if (capped)
    std::snprintf(text, sizeof text,
                  "\n Listing threshold (relative): %.4g x the strongest event in the psi range (%.4g counts/s), "
                  "raised to drumin = %.4g counts/s so that a pass lists at most 600 events\n",
                  double(fraction), double(strongest), double(drumin));
  else
    std::snprintf(text, sizeof text,
                  "\n Listing threshold (relative): drumin = %.4g x the strongest event in the psi range (%.4g "
                  "counts/s) = %.4g counts/s\n",
                  double(fraction), double(strongest), double(drumin));
  out.put(text);
}

void write_provisional_meaning(int nnn, textio::OutputUnit& out) {
  const std::string what =
      "What is provisional: the interference term of the primary and the detour wave (nnn, the phase shift "
      "interval factor on the sixth line, not 0), whose treatment for a primary reflection with |F| above 2 is "
      "unfinished. The gains and losses of the events without it are not provisional. ";
  // Only nnn equal to 0 counts as being without the term; other values, negative ones included,
  // are named in the text.
  const std::string run = nnn == 0 ? "This run has nnn = 0: no interference term, nothing provisional in its scan."
                                   : "This run has nnn = " + std::to_string(nnn) +
                                         ": its scan holds the provisional term; nnn = 0 leaves it out.";
  // `what` ends with a blank, so both parts wrap as one paragraph; the extra line end leaves an
  // empty line after it.
  out.put(wrapped(what + run, " ", " ") + "\n");
}

}  // namespace korva
