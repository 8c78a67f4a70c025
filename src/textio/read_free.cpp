// Free-format reading: values separated by blanks or commas, taken from as many lines as needed.
#include <type_traits>

#include "textio/number_text.h"
#include "textio/read.h"

namespace korva::textio {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }

// One item of the input: a value (possibly repeated by r*), an empty value,
// a slash or the end of the input.
struct FreeItem {
  enum class Kind { Value, Empty, Slash, End } kind = Kind::End;
  std::string text;
  int repeat = 1;
};

class FreeScanner {
public:
  explicit FreeScanner(InputSource& in) : in_(in) {}

  // The statement's first line; false when the input has ended.
  bool start() { return fetch(); }
  // Lines taken so far.
  std::size_t lines() const { return lines_; }

  FreeItem next() {
    for (;;) {
      while (pos_ < line_.size() && is_blank(line_[pos_]))
        ++pos_;
      if (pos_ >= line_.size()) {
        if (!fetch())
          return {FreeItem::Kind::End, {}, 1};
        continue;
      }
      if (line_[pos_] == ',' && after_value_) {  // the comma that ends the last value
        ++pos_;
        after_value_ = false;
        continue;
      }
      break;
    }
    char c = line_[pos_];
    if (c == ',') {
      ++pos_;
      return {FreeItem::Kind::Empty, {}, 1};
    }
    if (c == '/') {
      ++pos_;
      return {FreeItem::Kind::Slash, {}, 1};
    }
    FreeItem item{FreeItem::Kind::Value, {}, 1};
    int count = repeat_count();
    if (count > 0) {
      item.repeat = count;
      if (pos_ >= line_.size() || ends_value(line_[pos_]))
        item.kind = FreeItem::Kind::Empty;  // "r*": r empty values
    }
    if (item.kind == FreeItem::Kind::Value)
      item.text = value_text();
    after_value_ = true;
    return item;
  }

private:
  InputSource& in_;
  std::string line_;
  std::size_t pos_ = 0;
  bool after_value_ = false;
  std::size_t lines_ = 0;

  bool fetch() {
    pos_ = 0;
    if (!in_.next_line(line_)) return false;
    ++lines_;
    return true;
  }

  // The count r of "r*" in front of a value (read past the star); 0 when there is none.
  int repeat_count() {
    std::size_t q = pos_;
    long r = 0;
    while (q < line_.size() && line_[q] >= '0' && line_[q] <= '9') {
      if (r < 1000000)
        r = r * 10 + (line_[q] - '0');
      ++q;
    }
    if (q == pos_ || q >= line_.size() || line_[q] != '*' || r == 0)
      return 0;
    pos_ = q + 1;
    return static_cast<int>(r);
  }

  // A quoted text ('' or "" inside standing for the quote) or a bare token.
  std::string value_text() {
    std::string text;
    char quote = line_[pos_];
    if (quote == '\'' || quote == '"') {
      for (++pos_; pos_ < line_.size(); ++pos_) {
        if (line_[pos_] == quote) {
          if (pos_ + 1 < line_.size() && line_[pos_ + 1] == quote) {
            text += quote;
            ++pos_;
            continue;
          }
          ++pos_;
          break;
        }
        text += line_[pos_];
      }
      return text;
    }
    while (pos_ < line_.size() && !ends_value(line_[pos_]))
      text += line_[pos_++];
    return text;
  }
};

int store_value(const std::string& text, const Target& target) {
  return std::visit(
      [&text](auto* var) -> int {
        using T = std::remove_pointer_t<decltype(var)>;
        if constexpr (std::is_same_v<T, std::string>) {
          *var = fixed_text(text, var->size());
          return kReadOk;
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
          std::int32_t v = 0;
          int status = parse_integer(text, v);
          if (status == kReadOk)
            *var = v;
          return status;
        } else {
          float v = 0.0f;
          int status = parse_real(text, 0, v);
          if (status == kReadOk)
            *var = v;
          return status;
        }
      },
      target);
}

}  // namespace

FreeReadStop free_read_stop(InputSource& in, std::span<const Target> targets) {
  FreeScanner scanner(in);
  FreeReadStop stop;
  if (!scanner.start()) {
    stop.status = kReadEnd;
    return stop;
  }
  std::size_t i = 0;
  while (i < targets.size()) {
    const FreeItem item = scanner.next();
    stop.target = i;
    stop.line = scanner.lines();
    if (item.kind == FreeItem::Kind::End) {
      stop.status = kReadEnd;
      return stop;
    }
    if (item.kind == FreeItem::Kind::Slash) break;
    for (int r = 0; r < item.repeat && i < targets.size(); ++r, ++i) {
      if (item.kind != FreeItem::Kind::Value)
        continue;
      const int status = store_value(item.text, targets[i]);
      if (status != kReadOk) {
        stop.target = i;
        stop.text = item.text;
        stop.status = status;
        return stop;
      }
    }
  }
  stop.target = targets.size();
  stop.line = scanner.lines();
  stop.status = kReadOk;
  return stop;
}

int read_free(InputSource& in, std::span<const Target> targets) {
  return free_read_stop(in, targets).status;
}

}  // namespace korva::textio
