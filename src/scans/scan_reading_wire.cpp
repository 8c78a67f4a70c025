// A scan reading as bytes and back, to hand it from the process that read the file to the run.
#include "scans/scan_reading_wire.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scans/scan_grid.h"

namespace korva::scans {

namespace {

// Turns a scan reading into one byte string and back: Writer appends raw copies of the fields, and
// Reader consumes them from the front. The fields carry no tag or name, so encoding and decoding
// must visit the same ones in the same order, and a field added on one side needs its twin on the
// other. Numbers keep the machine's own layout, so both ends must agree on type sizes and byte
// order. The types asserted here are copied whole and cannot gain a string or vector member.
static_assert(std::is_trivially_copyable_v<ReferenceReflection>);
static_assert(std::is_trivially_copyable_v<EndPoints>);
static_assert(std::is_trivially_copyable_v<OrientationReflection>);
static_assert(std::is_trivially_copyable_v<HasylabConstants>);

class Writer {
public:
  template <class T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(const std::string& s) {
    // The length goes first, so a text may hold any byte, zeros included: "ab" takes 8 + 2 = 10
    // bytes.
    put(static_cast<std::uint64_t>(s.size()));
    out_ += s;
  }
  // Moves the buffer out, so this is the last call on a Writer.
  std::string take() { return std::move(out_); }

private:
  std::string out_;
};

// Holds only a view, so the bytes must outlive the Reader. A failed read may already have consumed
// an earlier part, such as the length of a text, so callers give up at the first false.
class Reader {
public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <class T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (in_.size() < sizeof v) return false;
    // Copied rather than cast, because a field can start at any offset and need not be aligned for
    // T.
    std::memcpy(&v, in_.data(), sizeof v);
    in_.remove_prefix(sizeof v);
    return true;
  }
  bool text(std::string& s) {
    std::uint64_t n = 0;
    // The length is checked against what is left after it, before anything is allocated: 1000 with
    // 10 bytes left is refused.
    if (!get(n) || n > in_.size()) return false;
    s.assign(in_.data(), static_cast<std::size_t>(n));
    in_.remove_prefix(static_cast<std::size_t>(n));
    return true;
  }
  // A count of items of at least `bytes` bytes each that the rest can hold.
  bool count(std::uint64_t& n, std::size_t bytes) { return get(n) && n <= in_.size() / bytes; }
  bool done() const { return in_.empty(); }

private:
  std::string_view in_;
};

void put_description(Writer& w, const ScanDescription& d) {
  w.put(d.scan_number);
  w.put(d.scan_line);
  for (const std::string* s : {&d.command, &d.plot, &d.axis, &d.counter, &d.monitor, &d.time}) w.text(*s);
  w.put(d.default_plot);
  w.put(d.axis_named);
  w.put(d.counter_named);
  w.put(d.points_read);
  w.put(d.points_usable);
  w.put(d.points_stored);
}

// A false return can leave d half filled; decode_reading then drops the whole reading.
bool get_description(Reader& in, ScanDescription& d) {
  if (!in.get(d.scan_number) || !in.get(d.scan_line)) return false;
  for (std::string* s : {&d.command, &d.plot, &d.axis, &d.counter, &d.monitor, &d.time})
    if (!in.text(*s)) return false;
  return in.get(d.default_plot) && in.get(d.axis_named) && in.get(d.counter_named) && in.get(d.points_read) &&
         in.get(d.points_usable) && in.get(d.points_stored);
}

template <class T>
void put_optional(Writer& w, const std::optional<T>& v) {
  // The flag is written even for an empty optional, since the reader has no other way to know
  // whether a value follows.
  w.put(v.has_value());
  if (v) w.put(*v);
}

template <class T>
bool get_optional(Reader& in, std::optional<T>& v) {
  bool has = false;
  if (!in.get(has)) return false;
  // An absent value leaves v untouched, so v must arrive empty, as it does in a newly made
  // reading.
  if (!has) return true;
  return in.get(v.emplace());
}

void put_orientation(Writer& w, const ScanOrientation& o) {
  w.put(o.source);
  w.text(o.place);
  w.put(o.geometry);
  put_optional(w, o.lattice);
  put_optional(w, o.wavelength);
  put_optional(w, o.ub);
  put_optional(w, o.u);
  w.put(static_cast<std::uint64_t>(o.reflections.size()));
  for (const OrientationReflection& x : o.reflections) w.put(x);
  put_optional(w, o.reference);
  put_optional(w, o.logged_azimuth);
  put_optional(w, o.fourc_start);
  w.put(o.sense);
  w.put(o.offset);
}

bool get_orientation(Reader& in, ScanOrientation& o) {
  std::uint64_t n = 0;
  if (!in.get(o.source) || !in.text(o.place) || !in.get(o.geometry) || !get_optional(in, o.lattice) ||
      !get_optional(in, o.wavelength) || !get_optional(in, o.ub) || !get_optional(in, o.u) ||
      !in.count(n, sizeof(OrientationReflection)))
    return false;
  // n has passed count, so the size allocated here stays in proportion to the bytes received.
  o.reflections.resize(static_cast<std::size_t>(n));
  for (OrientationReflection& x : o.reflections)
    if (!in.get(x)) return false;
  return get_optional(in, o.reference) && get_optional(in, o.logged_azimuth) && get_optional(in, o.fourc_start) && in.get(o.sense) && in.get(o.offset);
}

}  // namespace

std::string encode_reading(const ScanReading& r) {
  Writer w;
  w.put(r.choice);
  w.text(r.file);
  std::uint64_t stored = 0;
  // The number of stored steps precedes them, so it is counted in a pass of its own. This test and
  // those of the two loops below must agree, or the count would not match what follows. With
  // values at steps 1 and 3 of 4, the bytes hold size 4, stored 2, then the pairs for 1 and 3.
  for (float v : r.aintm) stored += v != kNoValue ? 1 : 0;
  w.put(static_cast<std::uint64_t>(r.aintm.size()));
  w.put(stored);
  for (std::size_t i = 0; i < r.aintm.size(); ++i) {
    if (r.aintm[i] == kNoValue) continue;
    w.put(static_cast<std::uint64_t>(i));
    w.put(r.aintm[i]);
  }
  // The counts behind each stored value, in the same order, when the reading has them.
  const bool exposed = r.exposure.size() == r.aintm.size();
  // An exposure list of another length than aintm is left out, and the decoded reading then has
  // none.
  w.put(exposed);
  if (exposed)
    for (std::size_t i = 0; i < r.aintm.size(); ++i)
      if (r.aintm[i] != kNoValue) w.put(r.exposure[i]);
  w.text(r.exposure_source);
  w.put(r.Iminobs);
  w.put(r.Imaxobs);
  w.put(r.backgr);
  w.put(r.i0sum);
  w.put(r.nref);
  w.put(r.havescan);
  w.put(r.missing_scan);
  w.put(r.formula);
  w.put(static_cast<std::uint64_t>(r.reflections.size()));
  for (const ReferenceReflection& e : r.reflections) w.put(e);
  w.put(static_cast<std::uint64_t>(r.end_points.size()));
  for (const EndPoints& e : r.end_points) w.put(e);
  w.put(r.end_point_steps);
  w.put(static_cast<std::uint64_t>(r.warnings.size()));
  for (const ScanWarning& x : r.warnings) {
    w.put(x.line);
    w.put(x.problem);
    w.put(x.value);
    w.put(static_cast<std::uint64_t>(x.position));
    w.text(x.place);
    w.text(x.detail);
  }
  w.put(r.hasylab);
  w.put(r.hasylab_references);
  w.put(r.unlisted_warnings);
  w.put(r.description.has_value());
  if (r.description) put_description(w, *r.description);
  w.put(r.orientation.has_value());
  if (r.orientation) put_orientation(w, *r.orientation);
  w.text(r.error);
  return w.take();
}

// The size of r.aintm on entry is the grid size the bytes must match. Everything is read into d
// and moved over r only at the end, so a false return leaves r as it was.
bool decode_reading(std::string_view bytes, ScanReading& r) {
  Reader in(bytes);
  ScanReading d;
  std::uint64_t size = 0, stored = 0, n = 0;
  if (!in.get(d.choice) || !in.text(d.file) || !in.get(size) || size != r.aintm.size() ||
      !in.count(stored, sizeof(std::uint64_t) + sizeof(float)))
    return false;
  d.aintm.assign(r.aintm.size(), kNoValue);
  // The step indices in order of arrival: the exposures come later without an index and are
  // matched by this order.
  std::vector<std::size_t> steps;
  for (std::uint64_t k = 0; k < stored; ++k) {
    std::uint64_t i = 0;
    float v = 0;
    if (!in.get(i) || !in.get(v) || i >= d.aintm.size()) return false;
    d.aintm[static_cast<std::size_t>(i)] = v;
    steps.push_back(static_cast<std::size_t>(i));
  }
  bool exposed = false;
  if (!in.get(exposed)) return false;
  if (exposed) {
    // Steps without a value get exposure 0, since none is sent for them.
    d.exposure.assign(d.aintm.size(), 0.0f);
    for (std::size_t i : steps)
      if (!in.get(d.exposure[i])) return false;
  }
  if (!in.text(d.exposure_source)) return false;
  if (!in.get(d.Iminobs) || !in.get(d.Imaxobs) || !in.get(d.backgr) || !in.get(d.i0sum) || !in.get(d.nref) ||
      !in.get(d.havescan) || !in.get(d.missing_scan) || !in.get(d.formula) ||
      !in.count(n, sizeof(ReferenceReflection)))
    return false;
  d.reflections.resize(static_cast<std::size_t>(n));
  for (ReferenceReflection& e : d.reflections)
    if (!in.get(e)) return false;
  if (!in.count(n, sizeof(EndPoints))) return false;
  d.end_points.resize(static_cast<std::size_t>(n));
  for (EndPoints& e : d.end_points)
    if (!in.get(e)) return false;
  if (!in.get(d.end_point_steps)) return false;
  // The divisor caps the count before the resize: with 320 bytes left, at most 10 warnings are
  // accepted. The reads below still check each field, as the texts vary in length.
  if (!in.count(n, 32)) return false;
  d.warnings.resize(static_cast<std::size_t>(n));
  for (ScanWarning& x : d.warnings) {
    std::uint64_t position = 0;
    if (!in.get(x.line) || !in.get(x.problem) || !in.get(x.value) || !in.get(position) || !in.text(x.place) ||
        !in.text(x.detail))
      return false;
    x.position = static_cast<std::size_t>(position);
  }
  bool described = false, oriented = false;
  if (!in.get(d.hasylab) || !in.get(d.hasylab_references) || !in.get(d.unlisted_warnings) || !in.get(described))
    return false;
  if (described && !get_description(in, d.description.emplace())) return false;
  if (!in.get(oriented) || (oriented && !get_orientation(in, d.orientation.emplace()))) return false;
  // Bytes left over fail just as missing ones do, which catches two sides that disagree on the
  // fields.
  if (!in.text(d.error) || !in.done()) return false;
  r = std::move(d);
  return true;
}

}  // namespace korva::scans
