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

// Walks the layout, building lines; a walk stops when the values have run out
// at a data field or at ':'.
class StatementWriter {
public:
  explicit StatementWriter(std::span<const Value> values) : values_(values) {}

  std::string run(const Layout& layout) {
    const auto& items = layout.items();
    bool going = walk(items, 0);
    std::size_t start = layout.restart_index() < 0 ? 0 : static_cast<std::size_t>(layout.restart_index());
    while (going && next_ < values_.size()) {
      std::size_t before = next_;
      end_line();
      going = walk(items, start);
      if (next_ == before)
        break;  // nothing left in the layout that takes a value
    }
    end_line();
    return std::move(out_);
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

  bool walk(const std::vector<Field>& items, std::size_t from) {
    for (std::size_t i = from; i < items.size(); ++i)
      if (!apply(items[i]))
        return false;
    return true;
  }

  bool apply(const Field& f) {
    using K = Field::Kind;
    if (f.is_data()) {
      for (int r = 0; r < f.repeat; ++r) {
        if (next_ >= values_.size())
          return false;
        line_ += format_value(f, values_[next_++]);
      }
      return true;
    }
    switch (f.kind) {
      case K::Literal:
        line_ += f.text;
        break;
      case K::Skip:
        line_.append(static_cast<std::size_t>(f.width), ' ');
        break;
      case K::Slash:
        for (int r = 0; r < f.repeat; ++r)
          end_line();
        break;
      case K::Colon:
        return next_ < values_.size();
      case K::Group:
        for (int r = 0; r < f.repeat; ++r)
          if (!walk(f.children, 0))
            return false;
        break;
      default:
        break;
    }
    return true;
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
