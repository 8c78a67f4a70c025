// Fixed-width text helpers: blank padding and trailing-blank trimming.
#include "textio/read.h"

namespace korva::textio {

std::string fixed_text(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, n));
  r.resize(n, ' ');
  return r;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && s.back() == ' ')
    s.remove_suffix(1);
  return s;
}

}  // namespace korva::textio
