// The model a deck asks for: the words model=, thickness= and surface= of its item 10.
#include "api/model_words.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "run/deck_model.h"
#include "textio/read.h"

namespace korva::api {

namespace {

// Reads and writes the three model words on the primary-reflection line of a deck. Reading splits
// that line at its separators and passes each word to take_word, which ignores foreign words and
// returns a message for a bad value. Writing copies the old line without its model words, appends
// the wanted ones and lets with_item make the new model. Both directions share the splitter and
// the case-blind prefix test, so they agree on which words are theirs.
constexpr std::string_view kModel = "model=";
constexpr std::string_view kThickness = "thickness=";
constexpr std::string_view kSurface = "surface=";
constexpr double kLargestThicknessUm = 1e9;
constexpr double kLargestSurfaceIndex = 1000;

bool separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, so the cast matters where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Only the head of the word is lowered, so the prefix must be given in lower case. A word shorter
// than the prefix cannot match.
bool is_word(std::string_view word, std::string_view prefix) { return lower(word.substr(0, prefix.size())) == prefix; }

// The whole text must be one finite number: "12um" fails because strtod stops at the u, and
// "1e999" because it becomes infinite.
std::optional<double> number_of(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The words of a line with where they are: (begin, end).
std::vector<std::pair<std::size_t, std::size_t>> words_of(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && separator(line[i])) ++i;
    std::size_t j = i;
    while (j < line.size() && !separator(line[j])) ++j;
    if (j > i) out.push_back({i, j});
    i = j;
  }
  return out;
}

bool is_model_word(std::string_view w) { return is_word(w, kModel) || is_word(w, kThickness) || is_word(w, kSurface); }

std::string shortest(double v) {
  char buf[32];
  // Takes the fewest digits, from 6 up, that read back as the same double: 0.1 stops at once as
  // "0.1". Seventeen digits are enough for every finite double.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// The problem with one word ("" when it reads), the value taken into `w`.
std::string take_word(std::string_view word, DeckModelWords& w) {
  if (is_word(word, kModel)) {
    const std::string v = lower(word.substr(kModel.size()));
    if (v != "mosaic" && v != "dynamical") return "expected model=mosaic or model=dynamical";
    w.model = v;
  } else if (is_word(word, kThickness)) {
    const auto v = number_of(word.substr(kThickness.size()));
    if (!v || !(*v > 0) || *v > kLargestThicknessUm)
      return "expected the plate thickness in micrometres, above 0 and at most 1E9";
    w.thickness_um = *v;
  } else if (is_word(word, kSurface)) {
    std::string_view text = word.substr(kSurface.size());
    std::array<double, 3> n{};
    for (int i = 0; i < 3; ++i) {
      // The third index takes all that is left, so in "1/1/0/2" it is "0/2", which number_of
      // refuses.
      const std::size_t slash = i < 2 ? text.find('/') : text.size();
      const auto v = slash == std::string_view::npos ? std::nullopt : number_of(text.substr(0, slash));
      if (!v || std::fabs(*v) > kLargestSurfaceIndex)
        return "expected the surface's outward normal as H/K/L, each at most 1000 in size";
      n[static_cast<std::size_t>(i)] = *v;
      // After the last index slash + 1 is one past the end, and removing more than the view holds
      // is undefined, hence the min.
      text.remove_prefix(std::min(slash + 1, text.size()));
    }
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) return "expected a surface normal other than 0/0/0";
    w.surface = n;
  }
  return "";
}

}  // namespace

DeckModelWords deck_model_words(const Model& model) {
  DeckModelWords w;
  const DeckModel& deck = model.deck();
  const std::int32_t end = deck.trail.item_end(10);
  if (end <= 0 || static_cast<std::size_t>(end) > deck.lines.size()) return w;
  const std::string& line = deck.lines[static_cast<std::size_t>(end - 1)];
  // A repeated word overwrites the earlier value, so the last one on the line counts.
  for (const auto& [i, j] : words_of(line)) {
    const std::string_view word = std::string_view(line).substr(i, j - i);
    if (const std::string why = take_word(word, w); !why.empty())
      throw ValueError((model.path().empty() ? std::string("the deck") : model.path()) + ", line " +
                       std::to_string(end) + " (primary reflection): '" + std::string(word) + "': " + why);
  }
  return w;
}

Model with_model_words(const Model& model, const DeckModelWords& w) {
  if (w.model != "mosaic" && w.model != "dynamical")
    throw ValueError("the model must be mosaic or dynamical, not '" + w.model + "'");
  const DeckModel& deck = model.deck();
  const std::int32_t end = deck.trail.item_end(10);
  if (end <= 0) throw ValueError("the deck has no primary-reflection line (item 10) to give the model on");
  const std::string& old = deck.lines[static_cast<std::size_t>(end - 1)];
  // The line without its model words, each taken out with the separators before it.
  std::string line;
  std::size_t kept = 0;
  for (const auto& [i, j] : words_of(old)) {
    if (!is_model_word(std::string_view(old).substr(i, j - i))) continue;
    // Stepping back over separators stops at kept, so nothing before it is copied or cut twice. In
    // "1 1 1 model=dynamical psi" the word spans 6 to 21; from falls to 5, "1 1 1" is copied, and
    // the tail " psi" follows after the loop.
    std::size_t from = i;
    while (from > kept && separator(old[from - 1])) --from;
    line += old.substr(kept, from - kept);
    kept = j;
  }
  line += old.substr(kept);
  line = std::string(textio::trim_right(line));
  // Mosaic is the default and is left unwritten, but a thickness or surface that is set is still
  // written with it.
  if (w.model == "dynamical") line += " model=dynamical";
  if (w.thickness_um) line += " thickness=" + shortest(*w.thickness_um);
  if (w.surface)
    line += " surface=" + shortest((*w.surface)[0]) + "/" + shortest((*w.surface)[1]) + "/" + shortest((*w.surface)[2]);
  return model.with_item(10, {line});
}

}  // namespace korva::api
