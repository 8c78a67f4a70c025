// Parses the field notation of line layouts into a tree of fields.
#include "textio/layout.h"

#include <cctype>
#include <stdexcept>

namespace korva::textio {

namespace {

// A recursive descent over one shared cursor, p_: list() reads items up to an end, item() reads
// one, and a group in item() calls list() again from the same cursor. Syntax errors leave through
// fail(), so no partial tree is returned.
class LayoutParser {
public:
  explicit LayoutParser(std::string_view s) : s_(s) {}

  std::vector<Field> parse() {
    std::vector<Field> items = list(false);
    return items;
  }

private:
  std::string_view s_;
  std::size_t p_ = 0;

  // The column is the cursor's, counted from 1, so a caller that wants to name an earlier place
  // must move p_ back first.
  [[noreturn]] void fail(const std::string& why) const {
    throw std::invalid_argument("bad line layout (" + why + " at column " + std::to_string(p_ + 1) +
                                "): " + std::string(s_));
  }
  void skip_blanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t'))
      ++p_;
  }
  bool at_end() const { return p_ >= s_.size(); }
  // The '\0' at the end is neither a digit nor a field letter, so digit_next() and the switch in
  // item() need no end check of their own.
  char peek() const { return at_end() ? '\0' : s_[p_]; }
  bool digit_next() const { return std::isdigit(static_cast<unsigned char>(peek())) != 0; }

  int number() {
    if (!digit_next())
      fail("number expected");
    long n = 0;
    while (digit_next()) {
      n = n * 10 + (s_[p_++] - '0');
      // Tested after every digit, so n never passes 1000009 and cannot overflow; 100000 itself is
      // accepted.
      if (n > 100000)
        fail("number too large");
    }
    return static_cast<int>(n);
  }

  // Items up to the closing parenthesis of a group (nested) or the end of the text.
  std::vector<Field> list(bool nested) {
    std::vector<Field> items;
    bool need_comma = false;   // the last item was a field that wants a comma after it
    bool after_comma = false;  // a comma was just read
    for (;;) {
      skip_blanks();
      if (at_end() || peek() == ')') {
        if (at_end() && nested)
          fail("missing )");
        if (!at_end() && !nested)
          fail("unmatched )");
        if (after_comma)
          fail("comma before end");
        // Only a group must hold something: an empty notation gives an empty list.
        if (nested && items.empty())
          fail("empty group");
        if (nested)
          ++p_;
        return items;
      }
      if (peek() == ',') {
        if (items.empty() || after_comma)
          fail("unexpected comma");
        ++p_;
        need_comma = false;
        after_comma = true;
        continue;
      }
      std::size_t start = p_;
      Field f = item();
      bool separator = f.kind == Field::Kind::Slash || f.kind == Field::Kind::Colon;
      // Tested after item() because a count may precede a slash: "I4 2/ I4" is accepted, "I4 I4"
      // is not. The cursor goes back so that the error names the start of the second item.
      if (need_comma && !separator) {
        p_ = start;
        fail("comma expected");
      }
      items.push_back(std::move(f));
      need_comma = !separator;
      after_comma = false;
    }
  }

  std::string literal() {
    char quote = s_[p_++];
    std::string text;
    for (;;) {
      if (at_end())
        fail("unterminated literal");
      char c = s_[p_++];
      if (c == quote) {
        // A quote followed by the same quote stands for one and reading goes on: 'it''s' gives
        // it's. The other kind of quote is plain text.
        if (peek() != quote)
          return text;
        ++p_;
      }
      text += c;
    }
  }

  Field item() {
    Field f;
    // Kept apart from the count, since an explicit 1 must still be refused before a literal or a
    // colon.
    bool has_count = digit_next();
    int count = has_count ? number() : 1;
    if (has_count && count == 0)
      fail("zero count");
    skip_blanks();
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(peek())));
    switch (c) {
      case 'I':
        ++p_;
        f.kind = Field::Kind::Int;
        f.width = positive_width();
        break;
      case 'F':
      case 'E':
        ++p_;
        f.kind = c == 'F' ? Field::Kind::Fixed : Field::Kind::Expo;
        f.width = positive_width();
        if (peek() != '.')
          fail(". expected");
        ++p_;
        f.decimals = number();
        break;
      case 'A':
        ++p_;
        f.kind = Field::Kind::Text;
        // A0 is refused by positive_width(), so width 0 can only mean a bare A.
        f.width = digit_next() ? positive_width() : 0;
        break;
      case 'X':
        ++p_;
        f.kind = Field::Kind::Skip;
        // The count becomes the width and repeat stays 1: 3X is one skip of three columns, not
        // three skips.
        f.width = count;
        return f;
      case '(':
        ++p_;
        f.kind = Field::Kind::Group;
        f.children = list(true);
        break;
      case '\'':
      case '"':
        if (has_count)
          fail("count before a literal");
        f.kind = Field::Kind::Literal;
        f.text = literal();
        return f;
      case '/':
        ++p_;
        f.kind = Field::Kind::Slash;
        break;
      case ':':
        if (has_count)
          fail("count before :");
        ++p_;
        f.kind = Field::Kind::Colon;
        return f;
      default:
        fail("unknown field");
    }
    f.repeat = count;
    return f;
  }

  int positive_width() {
    int w = number();
    if (w == 0)
      fail("zero width");
    return w;
  }
};

}  // namespace

Layout::Layout(std::string_view notation) : items_(LayoutParser(notation).parse()) {
  // Later groups overwrite earlier ones: "I4, 2(F8.2), (A)" gives 2. Groups inside groups are not
  // looked at.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].kind == Field::Kind::Group)
      restart_ = static_cast<int>(i);
}

}  // namespace korva::textio
