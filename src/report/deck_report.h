// Report lines of the input deck: echo lines and the messages that end a run while reading it.
#pragma once
#include <string>
#include <string_view>

#include "crystal/symmetry.h"
#include "textio/units.h"

namespace korva {

// " read-error in the <which> of the input-file" after two empty lines.
void write_read_error(std::string_view which, textio::OutputUnit& out);
// A value that reads well but cannot be right, after two empty lines:
// "value-error in the <which> of the input-file (line n): <name> = <value>" and the rule.
// `place`: where the value is ("line 6", or "yig.inp, line 6").
void write_value_error(std::string_view which, std::string_view place, std::string_view name, double value,
                       std::string_view rule, textio::OutputUnit& out);
// The deck's title (80 characters).
void write_title(const std::string& title80, textio::OutputUnit& out);
// The psi range lies outside the diffractometer's range (radkind 0: tube / CAD4).
void write_psi_range_rejected(int radkind, textio::OutputUnit& out);
// More operators than can be stored.
void write_operators_too_many(textio::OutputUnit& out);
// The operators read from the deck.
void write_symmetry_echo(const Symmetry& symmetry, textio::OutputUnit& out);

// The measured-scan name of item 12 (deck line `line`) is longer than `longest` characters.
void write_measured_name_too_long(std::int32_t line, std::size_t length, std::size_t longest, textio::OutputUnit& out);

}  // namespace korva
