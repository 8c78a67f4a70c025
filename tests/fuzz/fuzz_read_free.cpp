// Fuzz target: free-format read statements with the variable lists of the deck and the scan
// files, over many lines of a file or over a single text variable.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "textio/read.h"
#include "textio/units.h"

namespace {

using korva::textio::Target;

// Variable lists by kind letter: i integer, f float, t text of 4, T text of 72.
constexpr std::array<const char*, 10> kLists = {
    "ffffff",       // cell
    "fffff",        // beam and mosaic
    "fffiff",       // scan range and thresholds
    "iii",          // space group and counts
    "fffffffffff",  // one atom
    "iiiffff",      // primary reflection
    "fffffffff",    // orientation matrix
    "iffiiif",      // synchrotron radiation
    "iiifffffffff", // operators
    "tfTi",         // texts among numbers
};

struct Variables {
  std::vector<std::int32_t> ints;
  std::vector<float> floats;
  std::vector<std::string> texts;
  std::vector<Target> targets;

  explicit Variables(const std::string& kinds) {
    ints.reserve(kinds.size());
    floats.reserve(kinds.size());
    texts.reserve(kinds.size());
    for (char k : kinds) {
      if (k == 'i') targets.push_back(&ints.emplace_back(0));
      if (k == 'f') targets.push_back(&floats.emplace_back(0.0f));
      if (k == 't') targets.push_back(&texts.emplace_back(4, ' '));
      if (k == 'T') targets.push_back(&texts.emplace_back(72, ' '));
    }
  }
  // Text variables keep their declared length, whatever was read.
  bool texts_keep_length(const std::string& kinds) const {
    std::size_t j = 0;
    for (char k : kinds) {
      if (k == 't' && texts[j++].size() != 4) return false;
      if (k == 'T' && texts[j++].size() != 72) return false;
    }
    return true;
  }
};

bool is_status(int st) { return st == korva::textio::kReadOk || st == korva::textio::kReadEnd || st == korva::textio::kReadError; }

// One statement; traps on a status outside the three kinds or a text that changed length.
int read_statement(korva::textio::InputSource& in, const std::string& kinds) {
  Variables v(kinds);
  const int st = korva::textio::read_free(in, v.targets);
  if (!is_status(st) || !v.texts_keep_length(kinds)) __builtin_trap();
  return st;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider fdp(data, size);
  const bool single_text = fdp.ConsumeBool();
  std::vector<std::size_t> choices;
  for (int n = 0; n < 32; ++n) choices.push_back(fdp.ConsumeIntegralInRange<std::size_t>(0, kLists.size() - 1));
  const std::string text = fdp.ConsumeRemainingBytesAsString();

  if (single_text) {  // as the radiation line is re-read: one line, running out is the end
    korva::textio::TextSource in(text);
    read_statement(in, kLists[choices[0]]);
    return 0;
  }
  std::istringstream stream(text);
  korva::textio::StreamSource in(stream);
  for (std::size_t c : choices)
    if (read_statement(in, kLists[c]) < 0) break;
  return 0;
}
