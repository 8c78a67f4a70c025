// The crystal and experiment of one psi scan, read from a deck or made from a CIF.
#include "api/model.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "api/cif_request.h"
#include "cif/cif_error.h"
#include "cif/from_cif.h"
#include "crystal/xray_dispersion.h"
#include "run/deck_model.h"
#include "run/run_state.h"
#include "run/radiation_words.h"
#include "textio/read.h"

namespace korva::api {

namespace fs = std::filesystem;

// The state behind a Model, held through a pointer to const, so nothing changes it once it is
// built. A with_ method therefore never edits a deck in place: it builds a new line list, reads it
// again and returns another Model.
struct Model::Data {
  DeckModel deck;
  // path is empty for a deck read from text. folder is the parent of a deck file's path, empty
  // when that path names no directory, or whatever the caller gave with the text.
  std::string path, folder;
};

namespace {

// Wavelengths (Angstrom) from-cif accepts.
constexpr double kShortestWavelength = 0.01, kLongestWavelength = 100;

std::vector<std::string> split_deck_lines(const std::string& text) {
  std::istringstream in(text);
  textio::StreamSource source(in);  // both line-end conventions, as a deck file is read
  std::vector<std::string> lines;
  for (std::string line; source.next_line(line);) lines.push_back(line);
  return lines;
}

// A deck is text of some kilobytes, some megabytes for 100000 atoms: a larger file is not a deck
// (or is an endless stream).
constexpr std::size_t kLargestDeck = std::size_t{64} << 20;  // bytes

// The text of a deck file; refused when it is not a regular file or is larger than kLargestDeck.
std::string file_text(const std::string& path) {
  // Builds the error and leaves the throw to the caller, so each exit is visible where it happens.
  // The reason is worked out as the argument, before the message is put together, so errno is read
  // before later calls can change it.
  const auto fail = [&](const std::string& why) -> DeckError {
    return DeckError("cannot open input deck '" + path + "': " + why);
  };
  // Not blocking on a FIFO while it is opened; the type is checked on what was opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw fail(std::strerror(errno != 0 ? errno : ENOENT));
  // Zeroed so that st_mode has a defined value even when fstat fails; mode 0 is no directory, and
  // the message then says "not a regular file".
  struct stat st {};
  // Opening a directory for reading succeeds on POSIX systems, so a folder given as a deck is
  // first noticed here and not at open.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    ::close(fd);
    throw fail(folder ? std::string(std::strerror(EISDIR)) : "not a regular file (a device, a FIFO or a socket)");
  }
  std::string text;
  char buffer[65536];
  // read may return fewer bytes than asked for, so the loop goes on until it returns 0, the end of
  // the file. A call interrupted by a signal is repeated and is not taken for an error.
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Kept before close, which may set errno itself and so hide the reason of the failed read.
      const int why = errno;
      ::close(fd);
      throw fail(std::strerror(why));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    // Searches the block just read and not the whole text, so each byte is looked at once.
    if (std::memchr(buffer, '\0', static_cast<std::size_t>(n)) != nullptr) {
      ::close(fd);
      throw DeckError("cannot read input deck '" + path + "': it holds NUL bytes; expected: a text file of lines");
    }
    // Tested after every block and not from the size in st, so a file that grows while it is read
    // is stopped as well. The text exceeds the limit by at most one buffer of 65536 bytes; a file
    // of exactly kLargestDeck bytes is accepted.
    if (text.size() > kLargestDeck) {
      ::close(fd);
      throw fail("larger than the " + std::to_string(kLargestDeck) + " bytes (64 MB) a deck may hold");
    }
  }
  ::close(fd);
  return text;
}

// A value as a deck line takes it: as few digits as give the same single-precision number.
std::string deck_number(double v) {
  char buf[32];
  // Nine significant digits identify any single-precision number, so the last attempt is right
  // even without the break. For 1.540562 six digits give 1.54056, which is another float, and
  // seven give 1.540562, which ends the loop.
  for (int digits = 6; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtof(buf, nullptr) == static_cast<float>(v)) break;
  }
  std::string s = buf;
  // A whole number gets a decimal point so that it still reads as a real value: 10 becomes "10.",
  // while 0.5 and 1e+20 stay as they are.
  if (s.find_first_of(".eE") == std::string::npos) s += ".";
  return s;
}

// For the deck's integer fields, which take no decimal point: 1 gives "1", where deck_number gives
// "1.". Rounds to the nearest integer, halves away from zero; v must be finite and within the
// range of long long.
std::string deck_integer(double v) { return std::to_string(static_cast<long long>(std::llround(v))); }

// A value as a message names it: NaN and infinities in words.
std::string value_text(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "infinity" : "-infinity";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

// A value a deck line can hold: finite in single precision.
void require_finite(double v, const char* what) {
  // The size is tested besides finiteness because deck values are compared and kept in single
  // precision: 1e39 is a finite double but has no finite float.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    throw ValueError(std::string(what) + " must be a finite number (at most 3.4E+38 in size), not " + value_text(v));
}

// A photon energy or wavelength above 0 and finite, whose counterpart is finite too.
double photon_value(double v, const char* what, const char* unit) {
  // The quotient is tested because a tiny positive v passes the first two conditions: 1e-320 would
  // give an infinite counterpart.
  if (!std::isfinite(v) || !(v > 0) || !std::isfinite(kHcKeVAngstrom / v))
    throw ValueError(std::string(what) + " must be a finite number above 0 " + unit + ", not " + value_text(v));
  return v;
}

// Shared by radiation_line, which refuses to write more than this, and with_incident, which takes
// no more than this from an existing line.
constexpr std::size_t kItem4Width = 72;  // characters of the radiation line the deck reads

// Removes spaces at both ends but no tabs. Text of nothing but spaces gives an empty string; once
// a first other character is found, the search for the last one cannot fail.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

// The radiation line: its values and the deck's words (xraylib, dispersion-at=, incident=),
// each word as `d` has it unless replaced. Throws ValueError when the line is longer than the
// deck reads.
std::string radiation_line(const std::string& values, const RunState& d, std::optional<double> dispersion_at,
                           std::optional<double> incident_per_mm2) {
  std::string line = values;
  if (d.xraylib_dispersion) line += " xraylib";
  if (dispersion_at) line += " " + dispersion_at_word(*dispersion_at);
  if (incident_per_mm2) line += " " + incident_word(*incident_per_mm2);
  // Past this width the end of the line would go unread, and the words stand at the end, so a long
  // line is refused instead of losing a word or part of one.
  if (line.size() > kItem4Width)
    throw ValueError("the radiation line '" + line + "' is longer than the " + std::to_string(kItem4Width) +
                     " characters the deck reads");
  return line;
}

// drumin as item 6 gives it: counts per second, or with the word relative a fraction.
std::string threshold_text(const RunState& d) {
  // Must be written together with relative_word: a fraction without the word relative would be
  // read as counts per second.
  return deck_number(d.drumin_fraction ? *d.drumin_fraction : d.scan.drumin);
}
std::string relative_word(const RunState& d) { return d.drumin_fraction ? " relative" : ""; }

// Empty when the deck does not state the intensity, so that rewriting the radiation line does not
// turn a value the deck never gave into a stated one.
std::optional<double> given_incident(const RunState& d) {
  if (!d.beam.I0_given) return std::nullopt;
  // One cm^2 is 100 mm^2, so 1e12 per cm^2 becomes 1e10 per mm^2.
  return static_cast<double>(d.beam.I0) / 100.0;  // per cm^2 to per mm^2
}

}  // namespace

// Energy and wavelength have a constant product, so this and angstrom_to_kev are the same quotient
// and undo each other up to rounding. About 12.4 keV corresponds to 1 Angstrom. Both throw
// ValueError through photon_value.
double kev_to_angstrom(double kev) { return kHcKeVAngstrom / photon_value(kev, "the energy", "keV"); }
double angstrom_to_kev(double angstrom) {
  return kHcKeVAngstrom / photon_value(angstrom, "the wavelength", "Angstrom");
}

Model::Model(std::shared_ptr<const Data> data) : data_(std::move(data)) {}

// Reading from a file, from text and after an edit all end here. Whether the deck is complete is
// not checked at this point: ok() and problem() tell, and from_deck, from_text and with_item turn
// an incomplete deck into a DeckError.
Model Model::read_lines(std::vector<std::string> lines, const std::string& path, const std::string& folder) {
  auto data = std::make_shared<Data>();
  std::vector<std::string> held = std::move(lines);
  LineSource source(held);
  data->deck = read_deck_model(source, path);
  data->path = path;
  data->folder = folder;
  return Model(std::move(data));
}

// Throws when the file cannot be read, but returns a Model for a deck that is read and found
// incomplete, so that a caller can still show its text and its problem.
Model Model::read_file(const std::string& path) {
  return read_lines(split_deck_lines(file_text(path)), path, fs::path(path).parent_path().string());
}

Model Model::read_text(const std::string& text, const std::string& folder) {
  return read_lines(split_deck_lines(text), "", folder);
}

Model Model::from_deck(const std::string& path) {
  Model m = read_file(path);
  if (!m.ok()) {
    const std::string problem = m.problem();
    // The path is put in front unless the message already contains it, so it is not named twice.
    throw DeckError(problem.find(path) != std::string::npos ? problem : path + ": " + problem);
  }
  return m;
}

Model Model::from_text(const std::string& text, const std::string& folder) {
  Model m = read_text(text, folder);
  if (!m.ok()) throw DeckError(m.problem());
  return m;
}

namespace {

// The scan values of from-cif, checked as the deck's run would check them, before a deck is made.
void check_cif_scan(const CifOptions& o) {
  // Finiteness comes first, so the comparisons below never meet a NaN, for which each of them
  // would be false.
  require_finite(o.psi_from, "the psi range's start");
  require_finite(o.psi_to, "the psi range's end");
  if (!(o.psi_from < o.psi_to))
    throw ValueError("the psi range must end after it starts (from " + value_text(o.psi_from) + " to " +
                     value_text(o.psi_to) + " degrees)");
  const bool synchrotron = o.radiation.rfind("sync:", 0) == 0;
  // The range must fit one of two windows, the second open to synchrotron radiation alone. 0..270
  // fails the first because 270 is above 180, so it is refused for Cu and accepted for sync:.
  // -90..270 fits neither window and is refused for both.
  const bool in_half = o.psi_from >= -180 && o.psi_to <= 180;
  const bool in_full = o.psi_from >= 0 && o.psi_to <= 360;
  if (!in_half && !(synchrotron && in_full))
    throw ValueError(synchrotron ? "the psi range must lie within -180..180 or 0..360 degrees"
                                 : "the psi range must lie within -180..180 degrees for this radiation");
  require_finite(o.steps_per_degree, "the steps per degree");
  if (!(o.steps_per_degree > 0))
    throw ValueError("the steps per degree must be above 0, not " + value_text(o.steps_per_degree));
  if (o.threshold) {
    require_finite(*o.threshold, "the listing threshold");
    if (!(*o.threshold >= 0))
      throw ValueError("the listing threshold must be 0 counts per second or more, not " + value_text(*o.threshold));
  }
  // Tested even when a threshold in counts per second is given, so options must hold a valid
  // fraction in either case.
  if (!std::isfinite(o.relative_threshold) || !(o.relative_threshold >= 1e-6 && o.relative_threshold <= 1))
    throw ValueError("the relative threshold must be a fraction from 1e-06 to 1 of the strongest event, not " +
                     value_text(o.relative_threshold));
}

}  // namespace

// Turns the options into the request that both ways of making a deck use, so text and file come
// from the same checks. The scan values are checked first; each refusal is a ValueError that names
// the value.
cif::FromCifRequest cif_request(const std::string& cif_path, const CifOptions& options, const std::string& deck_path) {
  check_cif_scan(options);
  cif::FromCifRequest request;
  request.cif_path = cif_path;
  request.block = options.block;
  request.deck_path = deck_path.empty() ? cif::default_deck_path(cif_path) : deck_path;
  const auto radiation = cif::parse_radiation(options.radiation);
  if (!radiation)
    throw ValueError("radiation '" + options.radiation +
                     "' is none of Cu, Mo, Ag, a wavelength in Angstrom or sync:LAMBDA:AMONO:H,K,L:FMONO");
  // Beyond these a wavelength is no X-ray line the program can follow (the search of a shorter
  // one does not end, a longer one reaches no reflection).
  if (!(radiation->wavelength >= kShortestWavelength && radiation->wavelength <= kLongestWavelength))
    throw ValueError("the wavelength of radiation '" + options.radiation + "' must lie between " +
                     value_text(kShortestWavelength) + " and " + value_text(kLongestWavelength) + " Angstrom");
  for (int index : options.hkl)
    if (index < -999 || index > 999)
      throw ValueError("the indices of the primary reflection must lie within -999..999, not " +
                       std::to_string(index));
  request.settings.hkl = options.hkl;
  request.settings.radiation = *radiation;
  request.settings.psi_from = options.psi_from;
  request.settings.psi_to = options.psi_to;
  request.settings.steps_per_degree = options.steps_per_degree;
  // A threshold in counts per second takes precedence over the fraction. The request has one field
  // for either, and relative_threshold tells which of them it holds, so the two must be set
  // together.
  if (options.threshold) {
    if (!(std::isfinite(*options.threshold) && *options.threshold >= 0))
      throw ValueError("the threshold must be 0 or more counts per second, not " + deck_number(*options.threshold));
    request.settings.threshold = *options.threshold;
    request.settings.relative_threshold = false;
  } else {
    if (!(options.relative_threshold > 0 && options.relative_threshold <= 1))
      throw ValueError("the relative threshold must be above 0 and at most 1, not " +
                       deck_number(options.relative_threshold));
    request.settings.threshold = options.relative_threshold;
    request.settings.relative_threshold = true;
  }
  request.settings.page_name = options.page_name;
  const auto dispersion = cif::parse_dispersion(options.dispersion);
  if (!dispersion)
    throw ValueError("dispersion '" + options.dispersion + "' is none of xraylib, tables or none");
  request.settings.dispersion = *dispersion;
  return request;
}

// The empty deck path makes cif_request fill in the default one. A ValueError about the options
// leaves as it is; errors from the CIF itself are turned into this interface's CifError, so a
// caller need not know the cif namespace.
CifDeck deck_from_cif(const std::string& cif_path, const CifOptions& options) {
  const cif::FromCifRequest request = cif_request(cif_path, options, "");
  try {
    cif::DeckFromCif made = cif::deck_text_from_cif(request);
    return {std::move(made.text), std::move(made.notes), std::move(made.warnings)};
  } catch (const cif::CifError& e) {
    throw CifError(e.line());
  }
}

CifDeck write_deck_from_cif(const std::string& cif_path, const CifOptions& options, const std::string& deck_path) {
  const cif::FromCifRequest request = cif_request(cif_path, options, deck_path);
  try {
    cif::FromCifResult written = cif::from_cif(request);
    // The text stays empty here, unlike the result of deck_from_cif.
    return {"", std::move(written.notes), std::move(written.warnings)};
  } catch (const cif::CifError& e) {
    throw CifError(e.line());
  }
}

// The made text is read like any other deck, so it passes the same checks, and the Model has no
// path. The notes and warnings of the conversion are dropped here; a caller who wants them uses
// deck_from_cif. Without a folder the CIF's own is taken.
Model Model::from_cif(const std::string& cif_path, const CifOptions& options, const std::string& folder) {
  const CifDeck made = deck_from_cif(cif_path, options);
  return from_text(made.text, folder.empty() ? fs::path(cif_path).parent_path().string() : folder);
}

bool Model::ok() const { return data_->deck.complete(); }

std::string Model::problem() const {
  if (ok()) return {};
  // The state can be missing, so it is tested before its message is asked for. With no state or no
  // message the deck is reported as empty, so a Model that is not ok() has some text to show.
  const std::string message = data_->deck.state ? data_->deck.state->status.message() : std::string();
  return message.empty() ? "the deck is empty" : message;
}

std::string Model::echo() const { return data_->deck.trail.text(); }
const std::string& Model::path() const { return data_->path; }
const std::string& Model::folder() const { return data_->folder; }

// Built from the held lines, so it includes the changes of the with_ methods. Each line, the last
// one too, ends in a single newline.
std::string Model::text() const {
  std::string text;
  for (const std::string& line : data_->deck.lines) text += line + "\n";
  return text;
}

const DeckModel& Model::deck() const { return data_->deck; }

// Uses the state without testing it, as the value accessors after it do, so the Model must have
// one; problem() is where a missing state is allowed for.
std::string Model::title() const { return std::string(textio::trim_right(data_->deck.state->title)); }

std::array<int, 3> Model::primary() const {
  const auto& p = data_->deck.state->primary;
  return {static_cast<int>(p.h), static_cast<int>(p.k), static_cast<int>(p.l)};
}

double Model::wavelength() const { return data_->deck.state->beam.alam1; }
// radkind above 0 means synchrotron radiation, 0 or below a tube line. with_wavelength applies the
// same limit when it refuses a tube line.
bool Model::synchrotron() const { return data_->deck.state->beam.radkind > 0; }

std::array<double, 2> Model::psi_range() const {
  return {data_->deck.state->scan.psia, data_->deck.state->scan.psie};
}

double Model::steps_per_degree() const { return data_->deck.state->scan.zsw; }

std::string Model::measured_scan() const {
  const std::string_view name = textio::trim_right(data_->deck.state->measured_scan);
  // Blanks before the name are removed as well as those after it; a field of blanks gives an empty
  // string, meaning that no measured scan is named.
  const auto first = name.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(name.substr(first));
}

// The step that the with_ methods share: the lines of one item are replaced and the whole deck is
// read again, so that everything derived from the item follows. The new lines may be more or fewer
// than the old. An item the deck lacks is refused with ValueError, not added.
Model Model::with_item(int item, const std::vector<std::string>& lines) const {
  const DeckTrail& trail = data_->deck.trail;
  if (item < 1 || item > 12 || trail.item_end(item) == 0)
    throw ValueError("the deck has no item " + std::to_string(item) + " to replace");
  const std::size_t first = item == 1 ? 0 : static_cast<std::size_t>(trail.item_end(item - 1));
  const std::size_t last = static_cast<std::size_t>(trail.item_end(item));  // one past the item
  std::vector<std::string> deck(data_->deck.lines.begin(), data_->deck.lines.begin() + first);
  deck.insert(deck.end(), lines.begin(), lines.end());
  deck.insert(deck.end(), data_->deck.lines.begin() + last, data_->deck.lines.end());
  Model m = read_lines(std::move(deck), data_->path, data_->folder);
  // A value that passed the caller's checks may still be refused by the deck reader; the message
  // then quotes the first new line, which for an item of several lines is not the whole of it.
  if (!m.ok()) throw DeckError("item " + std::to_string(item) + " rewritten as '" + (lines.empty() ? "" : lines[0]) +
                               "': " + m.problem());
  return m;
}

// Finiteness and order are checked here; whatever else the deck reader refuses about the range
// comes back from with_item as a DeckError.
Model Model::with_psi_range(double from, double to) const {
  require_finite(from, "the psi range's start");
  require_finite(to, "the psi range's end");
  if (!(from < to)) throw ValueError("the psi range must end after it starts (from " + deck_number(from) +
                                     " to " + deck_number(to) + " degrees)");
  const auto& s = data_->deck.state->scan;
  // Item 6 is one line in a fixed order: start, end, steps per degree, interference, threshold,
  // zeimax and, for a fraction, the word relative. The whole line is written anew, so each value
  // that is not changed must be put back. The steps come from zsw1, not from the zsw that
  // steps_per_degree() returns.
  return with_item(6, {deck_number(from) + " " + deck_number(to) + " " + deck_number(s.zsw1) + " " +
                       deck_integer(s.nnn) + " " + threshold_text(*data_->deck.state) + " " + deck_number(s.zeimax) +
                       relative_word(*data_->deck.state)});
}

Model Model::with_steps_per_degree(double steps) const {
  require_finite(steps, "the steps per degree");
  if (!(steps > 0)) throw ValueError("the steps per degree must be above 0, not " + deck_number(steps));
  const auto& s = data_->deck.state->scan;
  return with_item(6, {deck_number(s.psia) + " " + deck_number(s.psie) + " " + deck_number(steps) + " " +
                       deck_integer(s.nnn) + " " + threshold_text(*data_->deck.state) + " " + deck_number(s.zeimax) +
                       relative_word(*data_->deck.state)});
}

Model Model::with_threshold(double threshold, bool relative) const {
  require_finite(threshold, "the listing threshold");
  // The limits depend on the kind: 0 is allowed as counts per second but not as a fraction, which
  // must be at least 1e-06.
  if (relative ? !(threshold >= 1e-6 && threshold <= 1) : !(threshold >= 0))
    throw ValueError(relative ? "the relative threshold must be a fraction from 1e-06 to 1 of the strongest event, not " +
                                    deck_number(threshold)
                              : "the listing threshold must be 0 counts per second or more, not " + deck_number(threshold));
  const auto& s = data_->deck.state->scan;
  // The word follows the argument and not relative_word, so going from a fraction to counts per
  // second drops it and the opposite change adds it.
  return with_item(6, {deck_number(s.psia) + " " + deck_number(s.psie) + " " + deck_number(s.zsw1) + " " +
                       deck_integer(s.nnn) + " " + deck_number(threshold) + " " + deck_number(s.zeimax) +
                       (relative ? " relative" : "")});
}

Model Model::with_interference(bool on) const {
  const auto& s = data_->deck.state->scan;
  // Interference is nnn, 1 for on and 0 for off. The other values pass through deck_number, which
  // keeps their single-precision value, so repeated edits do not make them drift.
  return with_item(6, {deck_number(s.psia) + " " + deck_number(s.psie) + " " + deck_number(s.zsw1) + " " +
                       (on ? "1" : "0") + " " + threshold_text(*data_->deck.state) + " " + deck_number(s.zeimax) +
                       relative_word(*data_->deck.state)});
}

Model Model::with_orientation(const std::array<double, 9>& ub) const {
  for (double v : ub) require_finite(v, "a component of the orientation matrix");
  std::vector<std::string> rows;
  // ub is row-major and each row takes a line of its own: row 1 holds components 3, 4 and 5. No
  // relation between the components is checked here.
  for (int r = 0; r < 3; ++r)
    rows.push_back(deck_number(ub[3 * r]) + " " + deck_number(ub[3 * r + 1]) + " " + deck_number(ub[3 * r + 2]));
  return with_item(11, rows);
}

Model Model::with_wavelength(double angstrom) const {
  require_finite(angstrom, "the wavelength");
  if (!(angstrom > 0)) throw ValueError("the wavelength must be above 0 Angstrom, not " + deck_number(angstrom));
  const auto& b = data_->deck.state->beam;
  // A tube line has its wavelength from the name of its radiation, so there is no number on the
  // line that could be replaced.
  if (b.radkind <= 0)
    throw ValueError("the deck's radiation is the tube line " + std::string(textio::trim_right(b.radtype)) +
                     ": a wavelength can be set only for synchrotron radiation (item 4: kind, wavelength, "
                     "monochromator cell, h k l, structure factor)");
  const RunState& d = *data_->deck.state;
  // The source of f', f'' is kept: xraylib takes them at the new wavelength; values of the
  // chemical symbol lines stay, marked with the wavelength they were given for (the run warns).
  std::optional<double> dispersion_at = d.dispersion_at;
  // With neither xraylib nor an earlier mark, the values belong to the present wavelength. Going
  // from 1.54 to 1.0 Angstrom thus marks them with 1.54, and a mark already there is kept, so a
  // further change does not replace it with 1.0.
  if (!d.xraylib_dispersion && !dispersion_at) dispersion_at = static_cast<double>(b.alam1);
  // The order is kind, wavelength, monochromator cell, h k l and structure factor; kind and
  // indices are written as integers, the rest as reals.
  const std::string values = deck_integer(b.radkind) + " " + deck_number(angstrom) + " " + deck_number(b.amono) +
                             " " + deck_integer(b.hmono) + " " + deck_integer(b.kmono) + " " +
                             deck_integer(b.lmono) + " " + deck_number(b.fmono);
  return with_item(4, {radiation_line(values, d, dispersion_at, given_incident(d))});
}

Model Model::with_incident(double per_mm2) const {
  require_finite(per_mm2, "the incident intensity");
  if (!(per_mm2 > 0 && per_mm2 <= kMaxIncidentPerMm2))
    throw ValueError("the incident intensity must be above 0 and at most 1E20 counts per mm^2 and second, not " +
                     deck_number(per_mm2));
  const RunState& d = *data_->deck.state;
  const DeckTrail& trail = data_->deck.trail;
  if (trail.item_end(4) == 0) throw ValueError("the deck has no radiation line (item 4) to give the incident intensity on");
  // item_end is one past the item, so the line before it is the radiation line.
  const std::string& line = data_->deck.lines[static_cast<std::size_t>(trail.item_end(4) - 1)];
  const RadiationWords words = radiation_words(std::string_view(line).substr(0, std::min(line.size(), kItem4Width)));
  // The values are taken over as text from the present line and not formatted from the state, so
  // this works for tube lines as well as synchrotron radiation. The wavelength does not change, so
  // dispersion_at is passed on unmarked; an earlier incident= word gives way to the new one.
  return with_item(4, {radiation_line(trimmed(textio::trim_right(words.values)), d, d.dispersion_at, per_mm2)});
}

std::optional<double> Model::incident() const { return given_incident(*data_->deck.state); }

// The intensity in the state whether or not the deck states it, where incident() is empty if it
// does not.
double Model::incident_used() const { return static_cast<double>(data_->deck.state->beam.I0) / 100.0; }

std::vector<std::string> Model::warnings() const { return data_->deck.state->status.warnings(); }

// The conversion gives the wavelength, and with_wavelength does the rest, including the refusal of
// tube radiation.
Model Model::with_energy_kev(double kev) const {
  require_finite(kev, "the energy");
  if (!(kev > 0)) throw ValueError("the energy must be above 0 keV, not " + deck_number(kev));
  return with_wavelength(kev_to_angstrom(kev));
}

Model::Beam Model::beam() const {
  const auto& d = *data_->deck.state;
  // The crystal radius is held in cm and given in micrometres: 0.01 cm becomes 100. with_beam
  // writes it to item 5 without converting back, so what beam() returns can be changed in one
  // field and passed on.
  return {d.beam.diverp, d.beam.divers, d.sample.rkugel_cm * 1.0e4, d.sample.radius_um, d.sample.eta};
}

Model Model::with_beam(const Beam& b) const {
  // Finiteness is the one condition set here; a negative or otherwise unusable value is left to
  // the deck reader.
  for (double v : {b.diverp, b.divers, b.crystal_radius, b.block_radius, b.eta}) require_finite(v, "a beam value");
  return with_item(5, {deck_number(b.diverp) + " " + deck_number(b.divers) + " " + deck_number(b.crystal_radius) +
                       " " + deck_number(b.block_radius) + " " + deck_number(b.eta)});
}

}  // namespace korva::api
