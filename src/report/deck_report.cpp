// Report lines of the input deck: echo lines and the messages that end a run while reading it.
#include "report/deck_report.h"

#include <cstdio>

#include <vector>

#include "textio/write.h"

namespace korva {

void write_read_error(std::string_view which, textio::OutputUnit& out) {
  // Built anew on each call, unlike the static layout of write_title, because `which` is part of
  // the layout text; a static one would keep the word of the first call.
  const textio::Layout layout("/, /, \"read-error in the " + std::string(which) + " of the input-file\"");
  textio::write(out, layout, {});
}

void write_value_error(std::string_view which, std::string_view place, std::string_view name, double value,
                       std::string_view rule, textio::OutputUnit& out) {
  char number[32];
  // Seven significant digits, so 1234.56789 prints as 1234.568. The longest results, such as
  // -1.234567e-308, fit easily in the 32 bytes.
  std::snprintf(number, sizeof number, "%.7g", value);
  out.put("\n\nvalue-error in the " + std::string(which) + " of the input-file (" + std::string(place) +
          "): " + std::string(name) + " = " + number + "\n " + std::string(rule) + "\n");
}

void write_title(const std::string& title80, textio::OutputUnit& out) {
  static const textio::Layout layout(R"(/, /, " ", A80, /)");
  textio::write(out, layout, {title80});
}

void write_psi_range_rejected(int radkind, textio::OutputUnit& out) {
  // radkind 0 has one permitted range; any other value names two, 0 to 360 or -180 to 180, written
  // as three separate lines.
  if (radkind == 0) {
    textio::write(out, textio::Layout(R"(/, " Psi-range is out of -180. to 180.")"), {});
    return;
  }
  textio::write(out, textio::Layout(R"(/, " Psi-range is out of 0. to 360.")"), {});
  textio::write(out, textio::Layout(R"(/, "                        or")"), {});
  textio::write(out, textio::Layout(R"(/, "                  -180. to 180.")"), {});
}

void write_operators_too_many(textio::OutputUnit& out) {
  textio::write(out, textio::Layout(R"(" The number of symmetry lines is to large")"), {});
  // The delimiter x is needed because the text itself holds a parenthesis followed by a quote,
  // which would end a plain raw string early.
  textio::write(out, textio::Layout(R"x(" ( ns <= 24)")x"), {});
}

void write_symmetry_echo(const Symmetry& symmetry, textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(I4, " symmetry lines:", /,)"
      R"( (3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0, 3X, F6.3, 3F4.0))");
  // The values must follow the order of the layout: the count first, then for each operator row
  // its translation and its three rotation elements. One operator gives 12 values, so ns = 2 gives
  // 1 + 2 * 12 = 25.
  std::vector<textio::Value> values{symmetry.ns};
  for (int n = 0; n < symmetry.ns; ++n)
    for (int i = 0; i < 3; ++i) {
      values.emplace_back(symmetry.symt[n][i]);
      for (int j = 0; j < 3; ++j) values.emplace_back(symmetry.symr[n][i][j]);
    }
  textio::write(out, layout, values);
}

void write_measured_name_too_long(std::int32_t line, std::size_t length, std::size_t longest, textio::OutputUnit& out) {
  out.put("\n\n the name of the measured scan on line " + std::to_string(line) + " of the input-file is " +
          std::to_string(length) + " characters long\n");
  out.put(" a file name with its selector may have at most " + std::to_string(longest) + " characters\n");
}

}  // namespace korva
