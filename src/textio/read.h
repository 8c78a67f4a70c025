// Read statements: fixed-field and free-format reading with the read status of the system.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <variant>

#include "textio/layout.h"
#include "textio/units.h"

namespace korva::textio {

// A variable of a read list. A text variable is a std::string whose current size is
// its declared length n (it always keeps exactly n characters, blank-padded).
using Target = std::variant<std::int32_t*, float*, std::string*>;

// Read status: 0 success, negative end of input, positive any other failure.
constexpr int kReadOk = 0;
constexpr int kReadEnd = -1;
constexpr int kReadError = 1;

// Fixed-field reading: the layout applied to the next line(s) of the source.
int read_fixed(InputSource& in, const Layout& layout, std::span<const Target> targets);
inline int read_fixed(InputSource& in, const Layout& layout, std::initializer_list<Target> targets) {
  return read_fixed(in, layout, std::span<const Target>(targets.begin(), targets.size()));
}

// Free-format reading: blanks or commas separate values, lines are taken as needed.
int read_free(InputSource& in, std::span<const Target> targets);
inline int read_free(InputSource& in, std::initializer_list<Target> targets) {
  return read_free(in, std::span<const Target>(targets.begin(), targets.size()));
}

// Where a free-format read ended: its status, the target it could not fill (targets.size()
// when it filled them all), the text it met there and the number of lines it took.
struct FreeReadStop {
  int status = kReadOk;
  std::size_t target = 0;
  std::string text;
  std::size_t line = 0;
};
// The same read as read_free, telling where it ended.
FreeReadStop free_read_stop(InputSource& in, std::span<const Target> targets);

// Convenience: a text of exactly n characters (cut or blank-padded on the right).
std::string fixed_text(std::string_view s, std::size_t n);
// The text without trailing blanks.
std::string_view trim_right(std::string_view s);

}  // namespace korva::textio
