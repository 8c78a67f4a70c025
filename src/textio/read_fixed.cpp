// Fixed-field reading: a layout applied by columns to the next input line(s).
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "textio/number_text.h"
#include "textio/read.h"

namespace korva::textio {

namespace {

// The field's characters without blanks and tabs, in `room` when they fit there (a number's
// field is short), else in `large`.
std::string_view without_blanks(std::string_view field, std::span<char> room, std::string& large) {
  char* out = room.data();
  if (field.size() > room.size()) {
    large.resize(field.size());
    out = large.data();
  }
  std::size_t n = 0;
  for (char c : field)
    if (c != ' ' && c != '\t')
      out[n++] = c;
  return {out, n};
}

// Stores one field's characters into a variable; returns a read status.
int store_field(const Field& f, std::string_view chars, const Target& target) {
  return std::visit(
      [&](auto* var) -> int {
        using T = std::remove_pointer_t<decltype(var)>;
        if constexpr (std::is_same_v<T, std::string>) {
          if (f.kind != Field::Kind::Text)
            return kReadError;
          std::size_t n = var->size();
          *var = chars.size() < n ? fixed_text(chars, n) : std::string(chars.substr(chars.size() - n));
          return kReadOk;
        } else {
          if (f.kind == Field::Kind::Text)
            return kReadError;
          char room[64];
          std::string large;
          const std::string_view compact = without_blanks(chars, room, large);
          if constexpr (std::is_same_v<T, std::int32_t>) {
            if (f.kind != Field::Kind::Int)
              return kReadError;
            std::int32_t v = 0;
            int status = compact.empty() ? kReadOk : parse_integer(compact, v);
            if (status == kReadOk)
              *var = v;
            return status;
          } else {
            float v = 0.0f;
            int decimals = f.kind == Field::Kind::Int ? 0 : f.decimals;
            int status = compact.empty() ? kReadOk : parse_real(compact, decimals, v);
            if (status == kReadOk)
              *var = v;
            return status;
          }
        }
      },
      target);
}

// Reads one fixed-field statement by columns as the layout is walked; the read stops when
// the list is filled at a data field or ':', or on a failure (status_ set).
class FixedReader {
public:
  FixedReader(InputSource& in, std::span<const Target> targets) : in_(in), targets_(targets) {}

  int run(const Layout& layout) {
    if (!next_record()) return kReadEnd;
    LayoutWalk<FixedReader>::run(layout, *this);
    return status_;
  }

  bool has_more() const { return next_ < targets_.size(); }
  std::size_t position() const { return next_; }
  bool data(const Field& f) {
    const Target& target = targets_[next_];
    const std::string_view chars = take(field_width(f, target));
    status_ = store_field(f, chars, target);
    if (status_ != kReadOk) return false;
    ++next_;
    return true;
  }
  void literal(const Field& f) { column_ += f.text.size(); }
  void skip(int n) { column_ += static_cast<std::size_t>(n); }
  bool next_record() {
    column_ = 0;
    if (in_.next_line(line_)) return true;
    status_ = kReadEnd;
    return false;
  }

private:
  InputSource& in_;
  std::span<const Target> targets_;
  std::size_t next_ = 0;
  std::string line_;
  std::size_t column_ = 0;
  int status_ = kReadOk;

  std::string padded_;  // a field that reaches beyond the end of the line

  // The next w columns, blanks beyond the end of the line (valid until the next call).
  std::string_view take(std::size_t width) {
    const std::size_t at = column_;
    column_ += width;
    if (at <= line_.size() && width <= line_.size() - at) return std::string_view(line_).substr(at, width);
    padded_.assign(at < line_.size() ? std::string_view(line_).substr(at) : std::string_view());
    padded_.resize(width, ' ');
    return padded_;
  }

  std::size_t field_width(const Field& f, const Target& target) const {
    if (f.width > 0) return static_cast<std::size_t>(f.width);
    auto* text = std::get_if<std::string*>(&target);
    return text ? (*text)->size() : 0;
  }
};

}  // namespace

int read_fixed(InputSource& in, const Layout& layout, std::span<const Target> targets) {
  return FixedReader(in, targets).run(layout);
}

}  // namespace korva::textio
