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

}  // namespace korva::textio
