// Output statements: a layout applied to a list of values, with stop and restart rules.
#include "textio/write.h"

#include <type_traits>

namespace korva::textio {

namespace {

// A data field given a value of a kind it cannot show is filled with asterisks.
std::string mismatch(const Field& f) { return std::string(static_cast<std::size_t>(f.width), '*'); }

std::string format_value(const Field& f, const Value& value) {
  return std::visit(
      [&f](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return f.kind == Field::Kind::Text ? format_text(v, f.width) : mismatch(f);
        } else {
          float as_float = static_cast<float>(v);
          switch (f.kind) {
            case Field::Kind::Int:
              if constexpr (std::is_same_v<T, std::int32_t>)
                return format_int(v, f.width);
              return mismatch(f);
            case Field::Kind::Fixed:
              return format_fixed(as_float, f.width, f.decimals);
            case Field::Kind::Expo:
              return format_expo(as_float, f.width, f.decimals);
            default:
              return mismatch(f);
          }
        }
      },
      value.v);
}

// Builds the lines of one output statement as the layout is walked.
class StatementWriter {
public:
  explicit StatementWriter(std::span<const Value> values) : values_(values) {}

  std::string run(const Layout& layout) {
    LayoutWalk<StatementWriter>::run(layout, *this);
    end_line();
    return std::move(out_);
  }

  bool has_more() const { return next_ < values_.size(); }
  std::size_t position() const { return next_; }
  bool data(const Field& f) {
    const Value& value = values_[next_++];
    if (f.kind == Field::Kind::Fixed && std::holds_alternative<float>(value.v))
      append_fixed(line_, std::get<float>(value.v), f.width, f.decimals);  // the common field, in place
    else
      line_ += format_value(f, value);
    return true;
  }
  void literal(const Field& f) { line_ += f.text; }
  void skip(int n) { line_.append(static_cast<std::size_t>(n), ' '); }
  bool next_record() {
    end_line();
    return true;
  }

private:
  std::span<const Value> values_;
  std::size_t next_ = 0;
  std::string line_;
  std::string out_;

  void end_line() {
    out_ += line_;
    out_ += '\n';
    line_.clear();
  }
};

}  // namespace

std::string format(const Layout& layout, std::span<const Value> values) {
  return StatementWriter(values).run(layout);
}

void write(OutputUnit& out, const Layout& layout, std::span<const Value> values) {
  out.put(format(layout, values));
}

}  // namespace korva::textio
