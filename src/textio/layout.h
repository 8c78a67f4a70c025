// Line layouts in the report field notation: parsed once, applied by output and fixed-field reads.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace korva::textio {

// One item of a layout. Data fields consume a value; the others do not.
struct Field {
  enum class Kind {
    Int,      // Iw
    Fixed,    // Fw.d
    Expo,     // Ew.d
    Text,     // Aw (width > 0) or A (width 0: the text at its declared length)
    Skip,     // nX
    Literal,  // 'text' or "text"
    Slash,    // /
    Colon,    // :
    Group     // n( ... ): `children` holds the group's items, `repeat` its count
  };
  Kind kind = Kind::Literal;
  int width = 0;     // w of Iw, Fw.d, Ew.d, Aw; n of nX
  int decimals = 0;  // d of Fw.d and Ew.d
  int repeat = 1;    // count in front of a data field or a group
  std::string text;  // literal text
  std::vector<Field> children;
  bool is_data() const {
    return kind == Kind::Int || kind == Kind::Fixed || kind == Kind::Expo || kind == Kind::Text;
  }
};

// A parsed layout, e.g. Layout(R"(/, " Volume:", F12.4)").
// Notation: comma-separated items; literals in single or double quotes (a doubled
// quote inside stands for one); Iw, Fw.d, Ew.d, Aw, A, nX, /, :, n(...), (...).
// A count may prefix a data field or a group (3F10.4, 2(I4, 1X)). Slashes need no
// comma around them. A malformed layout throws std::invalid_argument at construction
// (layouts are program text, so this is a programming error, found by the tests).
class Layout {
public:
  explicit Layout(std::string_view notation);
  const std::vector<Field>& items() const { return items_; }
  // Index into items() of the last top-level group (the restart point), or -1.
  int restart_index() const { return restart_; }

private:
  std::vector<Field> items_;
  int restart_ = -1;
};

// The walk that output statements and fixed-field reads share. A visitor supplies:
//   bool has_more() const          values (or variables) remain in the list
//   std::size_t position() const   how many the walk has taken
//   bool data(const Field&)        one value for one repetition of a data field (false: stop)
//   void literal(const Field&)     a quoted text
//   void skip(int n)               nX
//   bool next_record()             '/' and the restart: a new line (false: stop)
// The walk stops when the list is exhausted at a data field or at ':'. A list left over at
// the end of the layout restarts it at its last top-level group (or at its start) on a new
// record, for as long as each restart takes something.
template <class Visitor>
class LayoutWalk {
public:
  // False when the visitor stopped the walk.
  static bool run(const Layout& layout, Visitor& v) {
    const auto& items = layout.items();
    bool going = walk(items, 0, v);
    const std::size_t start = layout.restart_index() < 0 ? 0 : static_cast<std::size_t>(layout.restart_index());
    while (going && v.has_more()) {
      const std::size_t before = v.position();
      if (!v.next_record()) return false;
      going = walk(items, start, v);
      if (v.position() == before) break;  // nothing left in the layout that takes a value
    }
    return true;
  }

private:
  static bool walk(const std::vector<Field>& items, std::size_t from, Visitor& v) {
    for (std::size_t i = from; i < items.size(); ++i)
      if (!apply(items[i], v)) return false;
    return true;
  }

  static bool apply(const Field& f, Visitor& v) {
    using K = Field::Kind;
    if (f.is_data()) {
      for (int r = 0; r < f.repeat; ++r)
        if (!v.has_more() || !v.data(f)) return false;
      return true;
    }
    switch (f.kind) {
      case K::Literal: v.literal(f); break;
      case K::Skip: v.skip(f.width); break;
      case K::Slash:
        for (int r = 0; r < f.repeat; ++r)
          if (!v.next_record()) return false;
        break;
      case K::Colon: return v.has_more();
      case K::Group:
        for (int r = 0; r < f.repeat; ++r)
          if (!walk(f.children, 0, v)) return false;
        break;
      default: break;
    }
    return true;
  }
};

}  // namespace korva::textio
