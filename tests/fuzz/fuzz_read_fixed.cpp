// Fuzz target: fixed-field read statements with the layouts of the deck and the scan files
// (and a few more with every kind of field), over the lines of a file or a text variable.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "textio/layout.h"
#include "textio/read.h"
#include "textio/units.h"

namespace {

using korva::textio::Field;
using korva::textio::Layout;
using korva::textio::Target;

constexpr std::array<const char*, 14> kLayouts = {
    "A80",
    "A72",
    "A4, 2F10.4",
    "A32",
    "10X, 3I5",
    "32X, F7.2, I4, F6.0, F7.0, F6.0, /, 10X, F8.3, /, (11X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0)",
    "10X, 3I5, 1X, A1, 13X, I3, F6.0, F7.0, F6.0, /, 10X, F8.3, /, (11X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0, 1X, 3F4.0)",
    "24X, 3F8.3, /, 24X, 3F8.3, /, /, 24X, F8.0",
    "3I4, F9.2, F9.2, I3, F8.3, F8.3, /, 20X, I3, F5.1, F6.2, F7.3, F8.3, F8.3, /",
    "(10F8.0)",
    "E12.4, ' x', 2(I3, :, F6.0), A",
    "2X, (I2, E9.3)",
    "F1.0, I1, A2, F20.9",
    "A, /, A3, 'lit', F5.5",
};

// The kind of each variable a layout fills, in the order of the walk: the fields up to the
// end, then those of the restart group (or of the whole layout) again and again.
void add_kinds(const std::vector<Field>& items, std::size_t from, std::vector<Field::Kind>& kinds) {
  for (std::size_t i = from; i < items.size(); ++i) {
    const Field& f = items[i];
    if (f.is_data())
      for (int r = 0; r < f.repeat; ++r) kinds.push_back(f.kind);
    if (f.kind == Field::Kind::Group)
      for (int r = 0; r < f.repeat; ++r) add_kinds(f.children, 0, kinds);
  }
}

std::vector<Field::Kind> variable_kinds(const Layout& layout, std::size_t count) {
  std::vector<Field::Kind> kinds, again;
  add_kinds(layout.items(), 0, kinds);
  const int restart = layout.restart_index();
  add_kinds(layout.items(), restart < 0 ? 0 : static_cast<std::size_t>(restart), again);
  while (kinds.size() < count && !again.empty()) kinds.insert(kinds.end(), again.begin(), again.end());
  kinds.resize(std::min(kinds.size(), count));
  return kinds;
}

struct Variables {
  std::vector<std::int32_t> ints;
  std::vector<float> floats;
  std::vector<std::string> texts;
  std::vector<Target> targets;
  std::vector<std::size_t> text_lengths;

  Variables(const std::vector<Field::Kind>& kinds, std::size_t text_length) {
    ints.reserve(kinds.size());
    floats.reserve(kinds.size());
    texts.reserve(kinds.size());
    for (Field::Kind k : kinds) {
      if (k == Field::Kind::Int) targets.push_back(&ints.emplace_back(0));
      if (k == Field::Kind::Fixed || k == Field::Kind::Expo) targets.push_back(&floats.emplace_back(0.0f));
      if (k == Field::Kind::Text) {
        targets.push_back(&texts.emplace_back(text_length, ' '));
        text_lengths.push_back(text_length);
      }
    }
  }
  bool texts_keep_length() const {
    for (std::size_t j = 0; j < texts.size(); ++j)
      if (texts[j].size() != text_lengths[j]) return false;
    return true;
  }
};

const std::vector<Layout>& layouts() {
  static const std::vector<Layout> all(kLayouts.begin(), kLayouts.end());
  return all;
}

// One statement; traps on a status outside the three kinds or a text that changed length.
int read_statement(korva::textio::InputSource& in, const Layout& layout, std::size_t count, std::size_t text_length) {
  Variables v(variable_kinds(layout, count), text_length);
  const int st = korva::textio::read_fixed(in, layout, v.targets);
  if ((st != korva::textio::kReadOk && st != korva::textio::kReadEnd && st != korva::textio::kReadError) ||
      !v.texts_keep_length())
    __builtin_trap();
  return st;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const bool single_text = fdp.ConsumeBool();
  struct Statement {
    std::size_t layout, count, text_length;
  };
  std::vector<Statement> statements;
  for (int n = 0; n < 16; ++n)
    statements.push_back({fdp.ConsumeIntegralInRange<std::size_t>(0, kLayouts.size() - 1),
                          fdp.ConsumeIntegralInRange<std::size_t>(0, 40),
                          fdp.ConsumeIntegralInRange<std::size_t>(1, 80)});
  const std::string text = fdp.ConsumeRemainingBytesAsString();

  if (single_text) {
    korva::textio::TextSource in(text);
    read_statement(in, layouts()[statements[0].layout], statements[0].count, statements[0].text_length);
    return 0;
  }
  std::istringstream stream(text);
  korva::textio::StreamSource in(stream);
  for (const Statement& s : statements)
    if (read_statement(in, layouts()[s.layout], s.count, s.text_length) < 0) break;
  return 0;
}
