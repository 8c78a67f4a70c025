// What is wrong with a deck line that does not read, told as the offending text and the form expected.
#include "run/deck_faults.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "engine/beam.h"

namespace korva {

namespace {

// Builds the message text for a deck line that has been refused; nothing here changes the run's
// state. Two routes lead to a message: free_read_fault works from the stop that a free-format read
// left behind, while radiation_fault and symbol_line_fault read the text again into scratch values
// to find the value at fault. The comma and short-line messages rest on a plain count of the
// values in the line. The pieces meet in the same shape: the offending text, the value's name, the
// reason, then the expected form.
constexpr std::string_view kRadiationForms =
    "Cu, Mo or Ag (a tube); or kind (1 or 2), wavelength, amono, h, k, l, fmono (synchrotron); or "
    "wavelength, width, weight of two lines";

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// What a text is instead of a single-precision number.
std::string not_a_real(std::string_view text) {
  // The copy gives strtod the terminating null that a string_view does not promise.
  const std::string s(text);
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so a value left by an earlier call
  // would be taken for one.
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // An empty text also leaves end at a null character, hence the separate test for it.
  const bool whole = end != nullptr && *end == '\0' && !s.empty();
  if (whole && std::isnan(v)) return "is not a number (NaN)";
  if (whole && (std::isinf(v) || errno == ERANGE || std::fabs(v) > 3.4028234e38))
    return "is not a finite single-precision number (at most 3.4E+38 in size)";
  // Reached when strtod stopped early: 5,6533 is read as 5 and stops at the comma, which earns the
  // hint about the point.
  if (s.find(',') != std::string::npos) return "is not a number (the decimal sign is a point)";
  return "is not a number";
}

// True for digits with at most one leading sign: -12 passes, a lone + or an empty text does not.
bool all_digits(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The text has already failed to read, so an integer made only of digits, such as 3000000000, can
// be at fault only by its size. Targets that are not 32-bit integers are judged as reals.
std::string kind_fault(const textio::Target& target, std::string_view text) {
  if (std::holds_alternative<std::int32_t*>(target))
    return all_digits(text) ? "is not an integer of 32 bits (-2147483648 to 2147483647)" : "is not an integer";
  return not_a_real(text);
}

// The name of value i; the symmetry operators' values, which follow ic and ns, by operator.
std::string value_name(const ItemForm& form, std::size_t i) {
  if (i < form.names.size()) return std::string(form.names[i]);
  if (form.what == "symmetry") {
    static const char* const op[] = {"t1", "r11", "r12", "r13", "t2", "r21", "r22", "r23", "t3", "r31", "r32", "r33"};
    // With ic and ns as the two names, value 15 gives k = 13, which is operator 2, r11. Each
    // operator takes 12 values, a translation followed by three matrix elements for each row.
    const std::size_t k = i - form.names.size();
    return "operator " + std::to_string(k / 12 + 1) + ", " + op[k % 12];
  }
  return "value " + std::to_string(i + 1);
}

// Counts runs of characters between blanks, tabs and commas, up to the first slash. Neighbouring
// separators count as one, so "1,,2" holds 2 values and "5,6533" also holds 2.
std::size_t value_count(std::string_view line) {
  std::size_t n = 0;
  bool in_value = false;
  for (char c : line) {
    const bool separator = c == ' ' || c == '\t' || c == ',';
    if (c == '/') break;
    if (!separator && !in_value) ++n;
    in_value = !separator;
  }
  return n;
}

// Strips blanks only, not tabs. The result is a view into the argument, which must outlive it.
std::string_view trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string expected_values(const ItemForm& form) {
  // The form in words wins over the names, so an item can carry names for value_name and still
  // print its own wording.
  if (!form.expected.empty()) return std::string(form.expected);
  std::string list;
  for (std::string_view name : form.names) list += (list.empty() ? "" : ", ") + std::string(name);
  return list;
}

std::string free_read_fault(const textio::FreeReadStop& stop, std::span<const textio::Target> targets,
                            const ItemForm& form) {
  const std::string expected = "; expected: " + expected_values(form);
  // The stop's target is the zero-based index of the value being read, and so also the number of
  // values read before it.
  if (stop.status == textio::kReadEnd) {
    if (stop.target == 0) return "the deck ends here" + expected;
    return "the deck ends after " + std::to_string(stop.target) + " value" + (stop.target == 1 ? "" : "s") + expected;
  }
  // Guards the index into targets; a stop past the last one has no value to name and gets the
  // general message.
  if (stop.target < targets.size())
    return quoted(stop.text) + " (" + value_name(form, stop.target) + ") " +
           kind_fault(targets[stop.target], stop.text) +
           expected;
  return "the line does not read" + expected;
}

std::string short_line_fault(std::string_view line, const ItemForm& form) {
  const std::size_t n = value_count(line);
  return std::to_string(n) + " value" + (n == 1 ? "" : "s") + " on the line, expected " +
         std::to_string(form.names.size()) + ": " + expected_values(form);
}

std::optional<std::string> decimal_comma_fault(std::string_view line, const ItemForm& form) {
  const std::size_t n = value_count(line);
  // A line without surplus values is left alone, since its commas are then ordinary separators.
  if (n <= form.names.size()) return std::nullopt;
  // The bounds keep a neighbour on both sides of i; writing i + 1 < size also avoids unsigned
  // wrap-around on an empty line.
  for (std::size_t i = 1; i + 1 < line.size(); ++i) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (line[i] != ',' || !digit(line[i - 1]) || !digit(line[i + 1])) continue;
    // Widens to the surrounding blanks or tabs. For the six cell values, "5,6533 5.4 5.4 90 90 90"
    // counts 7, and the text quoted is 5,6533.
    std::size_t from = i, to = i;
    while (from > 0 && line[from - 1] != ' ' && line[from - 1] != '\t') --from;
    while (to < line.size() && line[to] != ' ' && line[to] != '\t') ++to;
    return quoted(line.substr(from, to - from)) + " holds a comma, which separates values: the line gives " +
           std::to_string(n) + " values, expected " + std::to_string(form.names.size()) + ": " +
           expected_values(form) + " (the decimal sign is a point)";
  }
  return std::nullopt;
}

// Expects a line already refused as radiation: when all values read well, the message follows from
// the kind of line alone, without testing the values again.
std::string radiation_fault(const std::string& text72) {
  const std::string_view text = trimmed(text72);
  const std::string expected = "; expected: " + std::string(kRadiationForms);
  if (text.empty()) return "the line is empty" + expected;
  Beam b;
  // Taken from the untrimmed text, so the kind counts only with its digit in column 1 and a blank
  // in column 2.
  const std::string_view first2 = std::string_view(text72).substr(0, 2);
  const bool synchrotron = first2 == "1 " || first2 == "2 ";
  std::vector<textio::Target> targets;
  // The wording fills the expected part of the message; the names set below serve value_name alone
  // and must keep the order of the targets.
  ItemForm form{"radiation", {}, kRadiationForms};
  if (synchrotron) {
    targets = {&b.radkind, &b.alam1, &b.amono, &b.hmono, &b.kmono, &b.lmono, &b.fmono};
    form.names = {"kind", "wavelength", "amono", "h", "k", "l", "fmono"};
  } else {
    targets = {&b.alam1, &b.dlam1, &b.flam1, &b.alam2, &b.dlam2, &b.flam2};
    form.names = {"wavelength", "width", "weight", "wavelength", "width", "weight"};
  }
  textio::TextSource src(text72);
  const textio::FreeReadStop stop = textio::free_read_stop(src, targets);
  if (stop.status == textio::kReadEnd)
    return quoted(text) + " is no tube line and gives " + std::to_string(stop.target) + " of the " +
           std::to_string(targets.size()) + " values of " + (synchrotron ? "a synchrotron line" : "two wavelengths") +
           expected;
  if (stop.status != textio::kReadOk) {
    // A first word that is not a number may have been meant as a tube, so the message covers both
    // readings.
    if (stop.target == 0 && !synchrotron) return quoted(stop.text) + " is no tube line and not a number" + expected;
    return quoted(stop.text) + " (" + value_name(form, stop.target) + ") " +
           kind_fault(targets[stop.target], stop.text) +
           expected;
  }
  // The numbers read, so the reflection is what remains. Bragg's law needs wavelength * |h k l| /
  // (2 amono) to be at most 1: for amono 5.43 and 1 1 1 the limit is 10.86 / 1.732 = 6.27
  // Angstrom.
  if (synchrotron) {
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "%d %d %d of a cell of %g Angstrom cannot reflect %g Angstrom", b.hmono,
                  b.kmono, b.lmono, b.amono, b.alam1);
    return "the monochromator reflection " + std::string(numbers) +
           "; expected: amono above 0, h k l not 0 0 0 and a wavelength of at most 2 amono / |h k l|";
  }
  return "a wavelength is not above 0" + expected;
}

std::string symbol_line_fault(const std::vector<std::string>& lines) {
  const std::string expected = "; expected: a chemical symbol (columns 1-4), f' (columns 5-14), f'' (columns 15-24)";
  if (lines.empty()) return "the deck ends here" + expected;
  const std::string& line = lines.front();
  const char* const names[] = {"f'", "f''"};
  for (int i = 0; i < 2; ++i) {
    // Offsets 4 and 14, which are columns 5 and 15; a line ending before the field counts as blank
    // there.
    const std::size_t from = 4 + 10 * static_cast<std::size_t>(i);
    const std::string_view field = from < line.size() ? trimmed(std::string_view(line).substr(from, 10)) : "";
    float v = 0;
    // Inner blanks are dropped for the blank test and for strtod in not_a_real, which would stop
    // at them; the message still quotes the field as typed.
    std::string bare;
    for (char c : field)
      if (c != ' ') bare += c;
    textio::TextSource src{std::string(field)};
    static const textio::Layout layout("F10.4");
    // A blank field is passed over, so the message names the first filled field that fails.
    if (!bare.empty() && textio::read_fixed(src, layout, {&v}) != textio::kReadOk)
      return quoted(field) + " (" + names[i] + ") " + not_a_real(bare) + expected;
  }
  return "the line does not read" + expected;
}

}  // namespace korva
