// The element and charge of a CIF type symbol or atom label.
#include "cif/type_symbol.h"

#include <cctype>

#include <gemmi/elem.hpp>

namespace korva::cif {

namespace {

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The element named by the first n letters (case-insensitive), or X.
gemmi::El element_of(const std::string& s, std::size_t n) {
  const std::string name = s.substr(0, n);
  return n == 1 ? gemmi::impl::find_single_letter_element(static_cast<char>(std::toupper(name[0])))
                : gemmi::find_element(name.c_str());
}

// Charge written at `rest`: "3+", "+3", "+", "-", "2-"; 0 when there is none.
int charge_of(const std::string& rest) {
  if (rest.empty()) return 0;
  std::size_t i = 0;
  int count = 0;
  bool has_count = false;
  while (i < rest.size() && is_digit(rest[i])) {
    count = count * 10 + (rest[i] - '0');
    has_count = true;
    ++i;
  }
  if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
    const int sign = rest[i] == '+' ? 1 : -1;
    if (!has_count) {  // "+3" or "+"
      std::size_t j = i + 1;
      while (j < rest.size() && is_digit(rest[j])) {
        count = count * 10 + (rest[j] - '0');
        has_count = true;
        ++j;
      }
    }
    if (count > 8) return 0;
    return sign * (has_count ? count : 1);
  }
  return 0;  // digits of a label, "Fe12"
}

}  // namespace

std::optional<TypeSymbol> parse_type_symbol(const std::string& symbol) {
  if (symbol.empty() || !is_letter(symbol[0])) return std::nullopt;
  std::size_t n = 0;
  gemmi::El el = gemmi::El::X;
  if (symbol.size() > 1 && is_letter(symbol[1])) {
    el = element_of(symbol, 2);
    n = 2;
  }
  if (el == gemmi::El::X) {
    el = element_of(symbol, 1);
    n = 1;
  }
  if (el == gemmi::El::X) return std::nullopt;
  const gemmi::Element e(el);
  TypeSymbol t;
  t.element = e.name();
  t.z = e.atomic_number();
  t.charge = charge_of(symbol.substr(n));
  return t;
}

}  // namespace korva::cif
