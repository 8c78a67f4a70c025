// Reader of SPEC data files: scans chosen by number, columns chosen by the labels of "#L".
#include "scans/spec_scan.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>

#include "scans/measured_scan_choice.h"
#include "scans/point_series.h"
#include "scans/scan_readers.h"
#include "scans/scan_source.h"
#include "scans/scan_steps.h"
#include "scans/spec_orientation.h"

namespace korva::scans {

namespace {

// Reads a SPEC file in one pass and puts the rows of one chosen scan onto the psi grid.
// read_spec_scan turns the selector into a target and hands parse_spec_file three callbacks: one
// asked at a numbered #S whether the scan is wanted, one that starts a SpecSeries at its #L, and
// one that feeds it rows. choose_scan settles the scan only after the input is read, so targeted
// and choose_scan must agree on what a target means. The series is matched to the chosen scan by
// the line of its #S, and that scan's notes become warnings.
constexpr std::size_t kListedScans = 20;   // scan numbers an error message lists
constexpr std::size_t kQuotedText = 60;    // characters of a comment a warning quotes

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(" \t") - first + 1));
}

bool starts_with(const std::string& s, std::string_view key) { return s.compare(0, key.size(), key) == 0; }

// The two limits below bound the memory that overlong header lines can take, since these texts are
// stored with the scans.
constexpr std::size_t kLongestMnemonics = 4096;     // characters of the "#o" mnemonics kept
constexpr std::size_t kLongestGeometryLine = 8192;  // characters of a "#G" line kept

// "#o0 tth th chi phi": a line of motor mnemonics (the digit counts the line).
bool is_mnemonic_line(const std::string& line) {
  return line.size() >= 3 && line[0] == '#' && line[1] == 'o' && std::isdigit(static_cast<unsigned char>(line[2]));
}

// "#P0 69.1286 34.5643 90 -10": motor positions at the start of a scan.
bool is_position_line(const std::string& line) {
  return line.size() >= 3 && line[0] == '#' && line[1] == 'P' && std::isdigit(static_cast<unsigned char>(line[2]));
}

// 0..4 for "#G0" .. "#G4", else -1.
int geometry_index(const std::string& line) {
  // The character after the digit must be a blank, a tab or the end of the line, so "#G12" is not
  // taken for "#G1".
  if (line.size() < 3 || line[0] != '#' || line[1] != 'G' || line[2] < '0' || line[2] > '4') return -1;
  if (line.size() > 3 && line[3] != ' ' && line[3] != '\t') return -1;
  return line[2] - '0';
}

// Labels of "#L": separated by two or more blanks (a label may hold single blanks).
std::vector<std::string> split_labels(const std::string& text) {
  std::vector<std::string> labels;
  std::size_t i = 0;
  // The loop stops once one label more than the limit is held. parse_spec_file sees the excess
  // from the size alone, and the rest of an overlong line is not split.
  while (i < text.size() && labels.size() <= kMostSpecLabels) {
    i = text.find_first_not_of(" \t", i);
    if (i == std::string::npos) break;
    std::size_t end = i;
    // A tab ends a label at once, a blank only when another blank, a tab or the end of the line
    // follows. "Two Theta  Epoch" therefore gives "Two Theta" and "Epoch".
    while (end < text.size() && text[end] != '\t' &&
           !(text[end] == ' ' && (end + 1 >= text.size() || text[end + 1] == ' ' || text[end + 1] == '\t')))
      ++end;
    labels.push_back(text.substr(i, end - i));
    i = end;
  }
  return labels;
}

// The numbers of a data line (at most `most`, then one more to show that there are more);
// false when a field is not a number.
bool parse_numbers(const std::string& line, std::size_t most, std::vector<double>& values) {
  values.clear();
  const char* p = line.c_str();
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    // With most = 5 the loop ends holding 6 values at the latest. That is enough for add_data_line
    // to see that the count differs from the labels, without converting the rest of the line.
    if (*p == '\0' || values.size() > most) return true;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(p, &end);
    // A number has to be followed by a blank, a tab or the end of the line, so "12abc" fails the
    // whole line instead of giving 12.
    if (end == p || (*end != '\0' && *end != ' ' && *end != '\t')) return false;
    values.push_back(v);
    p = end;
  }
}

// The integer at the start of text; false when there is none.
bool parse_int(const std::string& text, std::int32_t& value) {
  const std::string t = trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(t.c_str(), &end, 10);
  // strtol reports overflow of long through errno; the comparison with 2147483647 is still needed
  // where long is wider than 32 bits, as the cast below would otherwise lose digits.
  if (end == t.c_str() || errno != 0 || v < 0 || v > 2147483647L) return false;
  value = static_cast<std::int32_t>(v);
  return *end == '\0' || *end == ' ' || *end == '\t';
}

// Keeps a note only for a wanted scan, so wanted must be set before the first call. Past
// kMostWarnings notes are only counted, and read_spec_scan adds that count to the reading's
// unlisted warnings.
void note(SpecScan& s, std::int32_t line, ScanProblem problem, const std::string& text) {
  if (!s.wanted) return;
  if (s.notes.size() >= kMostWarnings) {
    ++s.unlisted_notes;
    return;
  }
  ScanWarning w;
  w.line = line;
  w.problem = problem;
  w.detail = text;
  s.notes.push_back(w);
}

std::string quoted(const std::string& text) {
  return "\"" + (text.size() > kQuotedText ? text.substr(0, kQuotedText) + "..." : text) + "\"";
}

// Points a scan command asks for: intervals + 1 of ascan, dscan, lup, a2scan, d2scan, a3scan,
// d3scan (motor start end per motor, then intervals); 0 for other commands.
std::int32_t planned_points(const std::string& command) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while ((i = command.find_first_not_of(" \t", i)) != std::string::npos) {
    const std::size_t end = command.find_first_of(" \t", i);
    words.push_back(command.substr(i, end == std::string::npos ? std::string::npos : end - i));
    // After the last word end is npos; find_first_not_of from there finds nothing, which ends the
    // loop.
    i = end;
  }
  if (words.empty()) return 0;
  static const std::map<std::string, std::size_t> motors{{"ascan", 1}, {"dscan", 1}, {"lup", 1}, {"a2scan", 2},
                                                         {"d2scan", 2}, {"a3scan", 3}, {"d3scan", 3}};
  const auto it = motors.find(words[0]);
  // Each motor takes three words (name, start, end) after the command, so the intervals stand at
  // index 1 + 3 * motors. For "ascan th 0 10 20 1" that is index 4, the value 20, which gives 21
  // points.
  if (it == motors.end() || words.size() <= 1 + 3 * it->second) return 0;
  std::int32_t intervals = 0;
  // The upper bound also keeps the + 1 below from overflowing.
  if (!parse_int(words[1 + 3 * it->second], intervals) || intervals > 100000000) return 0;
  return intervals + 1;
}

// Called once when a scan ends: at the next #S, at a blank line after its data, or at the end of
// the input. rows counts only lines that were accepted, so data lines passed over also make a scan
// look short here.
void check_complete(SpecScan& s) {
  const std::int32_t planned = planned_points(s.command);
  const std::int32_t rows = s.rows;
  if (planned > 0 && rows < planned)
    note(s, s.line, ScanProblem::Note,
         "scan " + std::to_string(s.number) + " holds " + std::to_string(rows) + " of the " +
             std::to_string(planned) + " points of its command (cut short); the points measured are used");
}

// One data line of the scan `s`.
void add_data_line(SpecScan& s, std::int32_t n, const std::string& line, const SpecRows& sink,
                   std::vector<double>& values) {
  const std::string scan = "scan " + std::to_string(s.number);
  // The labels are tested first because their number is the measure for the line; without them a
  // row could not be assigned to columns.
  if (s.labels.empty()) {
    note(s, n, ScanProblem::SkippedPoint, "data line of " + scan + " before its #L labels passed over");
  } else if (!parse_numbers(line, s.labels.size(), values)) {
    note(s, n, ScanProblem::SkippedPoint, "data line of " + scan + " that is not numbers passed over");
  } else if (values.size() != s.labels.size()) {
    note(s, n, ScanProblem::SkippedPoint,
         std::to_string(values.size()) + " values where #L of " + scan + " names " +
             std::to_string(s.labels.size()) + " columns, line passed over");
  } else {
    // Rows are counted for unwanted scans too, since the count decides whether a blank line ends
    // the scan. Whoever receives a row can rely on exactly one value per label.
    ++s.rows;
    if (s.wanted && sink.row) sink.row(s, n, values);
  }
}

void add_comment(SpecScan& s, std::int32_t n, const std::string& line) {
  const std::string text = trimmed(std::string_view(line).substr(2));
  const std::string scan = "scan " + std::to_string(s.number);
  // An abort is noted wherever it stands in the scan and in any case ("Scan aborted" matches).
  // Other comments are noted only once data has begun; those of the scan header are dropped
  // silently.
  if (lower(text).find("abort") != std::string::npos)
    note(s, n, ScanProblem::Note, scan + " aborted " + quoted(text) + "; the points measured before are used");
  else if (s.rows > 0)
    note(s, n, ScanProblem::Note, "comment inside the data of " + scan + " passed over: " + quoted(text));
}

std::string scan_list(const std::vector<SpecScan>& scans) {
  std::string list;
  for (std::size_t i = 0; i < scans.size() && i < kListedScans; ++i)
    list += (i > 0 ? ", " : "") + std::to_string(scans[i].number);
  if (scans.size() > kListedScans) list += ", ...";
  return list;
}

std::string label_list(const SpecScan& s) {
  std::string list;
  for (std::size_t i = 0; i < s.labels.size(); ++i) list += (i > 0 ? ", " : "") + s.labels[i];
  return list;
}

// The scan the target names; nullptr with the error set.
const SpecScan* choose_scan(const std::vector<SpecScan>& scans, const std::string& target, ScanReading& r) {
  if (scans.empty()) {
    r.error = "no scan (#S line) in the file";
    return nullptr;
  }
  if (target.empty()) {
    if (scans.size() == 1) return &scans.front();
    r.error = "the file holds " + std::to_string(scans.size()) + " scans (" + scan_list(scans) +
              "); name one as FILE#n";
    return nullptr;
  }
  // Occurrence 0 means that none was given, which is why an explicit ".0" is refused below.
  std::int32_t number = 0, occurrence = 0;
  const std::size_t dot = target.find('.');
  if (!parse_int(target.substr(0, dot), number) ||
      (dot != std::string::npos && (!parse_int(target.substr(dot + 1), occurrence) || occurrence < 1))) {
    r.error = "scan \"" + target + "\" is not a scan number n or n.k";
    return nullptr;
  }
  std::vector<const SpecScan*> found;
  for (const SpecScan& s : scans)
    if (s.number == number) found.push_back(&s);
  if (found.empty()) {
    r.error = "no scan " + std::to_string(number) + " in the file (scans " + scan_list(scans) + ")";
    return nullptr;
  }
  if (occurrence > 0) {
    if (static_cast<std::size_t>(occurrence) <= found.size()) return found[static_cast<std::size_t>(occurrence) - 1];
    r.error = "scan " + target + ": the file holds scan " + std::to_string(number) + " only " +
              std::to_string(found.size()) + " time(s)";
    return nullptr;
  }
  if (found.size() > 1) {
    std::string lines;
    for (const SpecScan* s : found) lines += (lines.empty() ? "" : ", ") + std::to_string(s->line);
    // The choice of the last scan is not an error, but the warning lists the #S lines of all
    // candidates so that the user can name another by n.k.
    add_detailed_warning(r, found.back()->line, {}, ScanProblem::Note,
                         "scan " + std::to_string(number) + " appears " + std::to_string(found.size()) +
                             " times (lines " + lines + "); the last is used, " + std::to_string(number) +
                             ".1 selects the first");
  }
  return found.back();
}

// The column of a named label, or the default; -1 with the error set.
int choose_column(const SpecScan& s, const std::string& name, int fallback, const std::string& what,
                  ScanReading& r) {
  // A name given by the user does not fall back to the default: a misspelt label ends in an error
  // that lists the labels there are.
  const int column = name.empty() ? fallback : spec_column(s, name);
  if (column >= 0) return column;
  const std::string head = "scan " + std::to_string(s.number) + " (#L line " + std::to_string(s.labels_line) + ": " +
                           label_list(s) + ")";
  r.error = name.empty() ? head + " has no column named like psi or azimuth; name the " + what + " with axis=LABEL"
                         : head + " has no column \"" + name + "\" for the " + what;
  return -1;
}

// columns holds the axis, counter, monitor and time in this order, as read_spec_scan fills it. A
// column of -1 (no monitor or time chosen) gives an empty label.
void describe(ScanReading& r, const SpecScan& s, const MeasuredScanChoice& named, const int columns[4],
              const PointTally& t) {
  auto label = [&s](int c) { return c < 0 ? std::string() : s.labels[static_cast<std::size_t>(c)]; };
  ScanDescription& d = r.description.emplace();
  d.scan_number = s.number;
  d.scan_line = s.line;
  d.command = trimmed(s.command);
  d.axis = label(columns[0]);
  d.counter = label(columns[1]);
  d.monitor = label(columns[2]);
  d.time = label(columns[3]);
  d.axis_named = !named.axis.empty();
  d.counter_named = !named.counter.empty();
  d.points_read = t.read;
  d.points_usable = t.usable;
  d.points_stored = t.stored;
}

}  // namespace

// Walks the lines as a state machine whose state is `current`, the scan that lines belong to, or
// null in the file header and after a scan has ended. The order of the tests matters: continuation
// lines go first because their content could look like anything, mnemonic lines come before the
// null test because they stand outside scans, and "#L" and "#C" come before the general "#". On
// too many scans it returns those read so far with error set.
std::vector<SpecScan> parse_spec_file(textio::InputSource& in, const SpecRows& sink, std::string& error) {
  std::vector<SpecScan> scans;
  std::map<std::int32_t, std::int32_t> seen;
  SpecScan* current = nullptr;
  bool continued = false;  // the last line ended in '\' (an MCA record goes on)
  std::string line;
  std::vector<double> values;
  std::string mnemonics;  // of the "#o" lines read so far
  for (std::int32_t n = 1; in.next_line(line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The flag of the line before is saved before it is renewed. In a record of three lines, two
    // ending in a backslash, the third is thus still skipped and the line after it is read
    // normally.
    const bool was_continued = continued;
    continued = !line.empty() && line.back() == '\\';
    if (was_continued || starts_with(line, "@")) continue;
    if (starts_with(line, "#S")) {
      if (current != nullptr) check_complete(*current);
      // The old scan is closed before the number is parsed. After an "#S" without a number, data
      // lines therefore belong to no scan rather than to the one before.
      current = nullptr;
      std::int32_t number = 0;
      const std::string rest = line.substr(2);
      if (!parse_int(rest, number)) continue;  // an "#S" without a number starts nothing
      if (scans.size() >= kMostSpecScans) {
        error = "the file holds more than " + std::to_string(kMostSpecScans) + " scans (line " + std::to_string(n) +
                "); a SPEC file of at most that many is read";
        return scans;
      }
      SpecScan s;
      s.number = number;
      // The map starts a new number at 0, so the first scan of that number gets occurrence 1 and a
      // repeat gets 2.
      s.occurrence = ++seen[number];
      s.line = n;
      const std::string t = trimmed(rest);
      const std::size_t blank = t.find_first_of(" \t");
      // From "12 ascan th 0 10 20 1" this keeps "ascan th 0 10 20 1", the form planned_points
      // expects.
      s.command = blank == std::string::npos ? std::string() : trimmed(std::string_view(t).substr(blank));
      // A copy of the mnemonics in force now; a later "#o" line changes only the scans that start
      // after it.
      s.mnemonics = mnemonics;
      // Asked when number, occurrence, line, command and mnemonics are set, but labels and
      // geometry are not yet known. The predicate can use only the former.
      s.wanted = !sink.wanted || sink.wanted(s);
      scans.push_back(std::move(s));
      // push_back may move the scans in memory, so the pointer is taken anew after it and
      // `current` is null while it happens.
      current = &scans.back();
      continue;
    }
    if (is_mnemonic_line(line)) {
      // "#o0" begins a new list, which replaces that of an earlier file header; higher digits
      // append to it with a blank between.
      mnemonics = line[2] == '0' ? trimmed(line.substr(3)) : mnemonics + " " + trimmed(line.substr(3));
      if (mnemonics.size() > kLongestMnemonics) mnemonics.resize(kLongestMnemonics);
      continue;
    }
    if (current == nullptr) continue;  // the file header, or lines between scans
    if (is_position_line(line)) {
      if (current->positions.size() < kLongestGeometryLine) current->positions += " " + line.substr(3, kLongestGeometryLine);
      continue;
    }
    if (const int g = geometry_index(line); g >= 0) {
      // Line numbers start at 1, so 0 means that this geometry line has not been seen. The first
      // of each index is kept and repeats are ignored.
      if (current->geometry_lines[static_cast<std::size_t>(g)] == 0) {
        current->geometry[static_cast<std::size_t>(g)] = line.substr(3, kLongestGeometryLine);
        current->geometry_lines[static_cast<std::size_t>(g)] = n;
      }
      continue;
    }
    // Labels stay fixed once set, because the series has already chosen its columns by them and
    // rows are checked against their number.
    if (starts_with(line, "#L") && !current->labels.empty()) {
      note(*current, n, ScanProblem::Note,
           "second #L of scan " + std::to_string(current->number) + " passed over (the labels of line " +
               std::to_string(current->labels_line) + " are kept)");
    } else if (starts_with(line, "#L")) {
      current->labels = split_labels(line.substr(2));
      current->labels_line = n;
      if (current->labels.size() > kMostSpecLabels) {
        // With the labels cleared, the data lines that follow are passed over with notes, and
        // read_spec_scan reports a scan without labels if this one is chosen.
        current->labels.clear();
        note(*current, n, ScanProblem::Note,
             "#L of scan " + std::to_string(current->number) + " names more than " +
                 std::to_string(kMostSpecLabels) + " columns, passed over");
      } else if (current->wanted && sink.labels) {
        sink.labels(*current);
      }
    } else if (starts_with(line, "#C")) {
      add_comment(*current, n, line);
    } else if (starts_with(line, "#")) {
      continue;
    } else if (trimmed(line).empty()) {
      // A blank line before the first row is ignored, so header and data may be separated by one.
      if (current->rows > 0) {  // a blank line ends the data of a scan
        check_complete(*current);
        current = nullptr;
      }
    } else {
      add_data_line(*current, n, line, sink, values);
    }
  }
  // The last scan has no following #S, so its length is checked here unless a blank line has
  // already ended it.
  if (current != nullptr) check_complete(*current);
  return scans;
}

// The exact pass comes first so that labels differing only in case, such as "Det" and "det", can
// both be reached. Among equal labels the leftmost wins.
int spec_column(const SpecScan& s, const std::string& label) {
  for (std::size_t i = 0; i < s.labels.size(); ++i)
    if (s.labels[i] == label) return static_cast<int>(i);
  for (std::size_t i = 0; i < s.labels.size(); ++i)
    if (lower(s.labels[i]) == lower(label)) return static_cast<int>(i);
  return -1;
}

// Whole names are tried before parts of names. For the labels "Psi_ref" and "Azim" the result is
// 1: "Azim" equals a known name without regard to case, while "Psi_ref" would match only in the
// second pass.
int default_psi_column(const SpecScan& s) {
  for (const char* name : {"psi", "azimuth", "azim"})
    if (const int c = spec_column(s, name); c >= 0) return c;
  for (const char* part : {"psi", "azim"})
    for (std::size_t i = 0; i < s.labels.size(); ++i)
      if (lower(s.labels[i]).find(part) != std::string::npos) return static_cast<int>(i);
  return -1;
}

// Without labels the last line gives 0 - 1 = -1, the same value as for a column not found.
int default_counter_column(const SpecScan& s) {
  for (const char* name : {"detector", "det", "counts"})
    if (const int c = spec_column(s, name); c >= 0) return c;
  return static_cast<int>(s.labels.size()) - 1;
}

namespace {

// The scan numbers a target names: "n" (the last scan n is used), "n.k" (the k-th); the whole
// file when the target is empty (it must hold one scan). False when the target names none.
struct SpecTarget {
  bool any = false;             // no target: the first scan (the only one)
  bool valid = false;
  std::int32_t number = 0, occurrence = 0;  // occurrence 0: every one (the last is used)
};

// Reads the target by the same rules as choose_scan but reports no error; a bad target is only
// marked invalid here, and choose_scan words the message later.
SpecTarget spec_target(const std::string& target) {
  SpecTarget t;
  if (target.empty()) {
    t.any = t.valid = true;
    return t;
  }
  const std::size_t dot = target.find('.');
  t.valid = parse_int(target.substr(0, dot), t.number) &&
            (dot == std::string::npos || (parse_int(target.substr(dot + 1), t.occurrence) && t.occurrence >= 1));
  return t;
}

// scans_before matters only for an empty target, where the first scan alone is collected. If more
// scans follow, choose_scan refuses the file, so their rows are not needed. With occurrence 0 each
// scan of the number is accepted, as the last one is not known until the end.
bool targeted(const SpecTarget& t, const SpecScan& s, std::size_t scans_before) {
  if (!t.valid) return false;
  if (t.any) return scans_before == 0;
  return s.number == t.number && (t.occurrence == 0 || s.occurrence == t.occurrence);
}

// The column of a label or the default, as choose_column finds it; -1 when there is none.
int column_of(const SpecScan& s, const std::string& name, int fallback) {
  return name.empty() ? fallback : spec_column(s, name);
}

// The rows of the targeted scan onto the psi grid as they are read: the columns are chosen at
// its "#L", and a later scan of the same number starts the series anew.
class SpecSeries {
public:
  // Both arguments are kept by reference and must outlive the series.
  SpecSeries(const ScanSetup& setup, const MeasuredScanChoice& columns) : setup_(setup), columns_(columns) {}

  // Replaces what an earlier scan of the same number collected, so the last one started remains,
  // which is the one choose_scan takes for a plain number. Columns that cannot be found stay -1
  // without a message; read_spec_scan looks them up again through choose_column and reports the
  // error.
  void start(const SpecScan& s) {
    line_ = s.line;
    psi_ = column_of(s, columns_.axis, default_psi_column(s));
    counter_ = column_of(s, columns_.counter, default_counter_column(s));
    monitor_ = columns_.monitor.empty() ? -1 : spec_column(s, columns_.monitor);
    time_ = columns_.time.empty() ? -1 : spec_column(s, columns_.time);
    series_.emplace(setup_.grid, monitor_ >= 0, time_ >= 0);
    points_ = 0;
  }

  void row(const SpecScan& s, std::int32_t line, const std::vector<double>& v) {
    // The line of "#S" identifies the scan, since its number may occur more than once. Rows are
    // dropped when a needed column is absent.
    if (!series_ || s.line != line_ || psi_ < 0 || counter_ < 0) return;
    // Counting goes on past the limit while storing stops, so memory stays bounded and
    // read_spec_scan can still report the full number of points.
    if (++points_ > kMostScanPoints) return;
    ScanPoint p;
    p.line = line;
    p.psi = v[static_cast<std::size_t>(psi_)];
    p.counts = v[static_cast<std::size_t>(counter_)];
    if (monitor_ >= 0) p.monitor = v[static_cast<std::size_t>(monitor_)];
    if (time_ >= 0) p.time = v[static_cast<std::size_t>(time_)];
    series_->add(p);
  }

  // The series of the scan of the "#S" line `line`, if it was started.
  PointSeries* of(std::int32_t line) { return series_ && line_ == line ? &*series_ : nullptr; }
  std::int64_t points() const { return points_; }

private:
  const ScanSetup& setup_;
  const MeasuredScanChoice& columns_;
  std::int32_t line_ = 0;
  int psi_ = -1, counter_ = -1, monitor_ = -1, time_ = -1;
  std::optional<PointSeries> series_;
  std::int64_t points_ = 0;
};

}  // namespace

// Errors are reported in a fixed order: the selector, too many scans, the choice of the scan, its
// labels, its columns, then the number of points. The first one met ends the reading.
ScanReading read_spec_scan(const ScanSetup& setup, textio::InputSource& in) {
  ScanReading r = start_file_reading(setup, ScanFormat::Spec);
  const ScanSelector sel = parse_scan_selector(setup.selector, setup.columns);
  const SpecTarget target = spec_target(sel.target);
  SpecSeries series(setup, sel.columns);
  std::size_t started = 0;
  SpecRows rows;
  // started++ passes the number of scans before this one, as parse_spec_file asks once per
  // numbered #S.
  rows.wanted = [&](const SpecScan& s) { return targeted(target, s, started++); };
  rows.labels = [&](const SpecScan& s) { series.start(s); };
  rows.row = [&](const SpecScan& s, std::int32_t line, const std::vector<double>& v) { series.row(s, line, v); };
  std::string too_many;
  const std::vector<SpecScan> scans = parse_spec_file(in, rows, too_many);
  if (!sel.error.empty()) {
    r.error = sel.error;
    return r;
  }
  if (!too_many.empty()) {
    r.error = too_many;
    return r;
  }
  const SpecScan* s = choose_scan(scans, sel.target, r);
  if (s == nullptr) return r;
  // The notes are handed on before the label test, so an error about missing labels comes with the
  // note that explains it, such as a #L of too many columns.
  for (const ScanWarning& w : s->notes) add_detailed_warning(r, w.line, {}, w.problem, w.detail);
  r.unlisted_warnings += s->unlisted_notes;
  if (s->labels.empty()) {
    r.error = "scan " + std::to_string(s->number) + " (line " + std::to_string(s->line) + ") has no #L labels";
    return r;
  }
  const MeasuredScanChoice& c = sel.columns;
  // The same lookups as in SpecSeries::start, repeated here on the chosen scan because only
  // choose_column sets an error. The results must be the same columns as those the rows were read
  // from.
  int columns[4] = {-1, -1, -1, -1};
  if ((columns[0] = choose_column(*s, c.axis, default_psi_column(*s), "psi axis", r)) < 0) return r;
  if ((columns[1] = choose_column(*s, c.counter, default_counter_column(*s), "counter", r)) < 0) return r;
  if (!c.monitor.empty() && (columns[2] = choose_column(*s, c.monitor, -1, "monitor", r)) < 0) return r;
  if (!c.time.empty() && (columns[3] = choose_column(*s, c.time, -1, "counting time", r)) < 0) return r;
  if (series.points() > kMostScanPoints) {
    r.error = "scan " + std::to_string(s->number) + " (line " + std::to_string(s->line) + ") holds " +
              std::to_string(series.points()) + " points, more than the " + std::to_string(kMostScanPoints) +
              " a scan may hold";
    return r;
  }
  // Takes the place of the series when none was started for this scan, so that finish and describe
  // run in either case.
  PointSeries empty(setup.grid, columns[2] >= 0, columns[3] >= 0);
  PointSeries* points = series.of(s->line);
  const PointTally t = (points != nullptr ? *points : empty).finish(r);
  describe(r, *s, c, columns, t);
  // Geometry lines that cannot be read become notes, not errors; the points are kept without them.
  std::vector<SpecGeometryProblem> geometry_problems;
  r.orientation = spec_orientation(*s, geometry_problems);
  for (const SpecGeometryProblem& p : geometry_problems) add_detailed_warning(r, p.line, {}, ScanProblem::Note, p.text);
  r.exposure_source = columns[3] >= 0 ? "SPEC column \"" + s->labels[static_cast<std::size_t>(columns[3])] + "\""
                                      : std::string("SPEC counts per point, no time column");
  finish_reading(r, t.stored > 0);
  return r;
}

namespace {
bool sniff_spec(const ScanProbe& p) { return sniff_scan_content(p.head) == ScanContent::Spec; }
ScanReading read_spec(const ScanInput& in) { return read_spec_scan(in.setup, in.scan); }
}  // namespace

ScanReaderEntry spec_reader() { return {"SPEC", sniff_spec, read_spec, true}; }

}  // namespace korva::scans
