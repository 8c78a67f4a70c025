// A scan reading as bytes and back, to hand it from the process that read the file to the run.
#include "scans/scan_reading_wire.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "scans/scan_grid.h"

namespace korva::scans {

namespace {

static_assert(std::is_trivially_copyable_v<ReferenceEstimate>);
static_assert(std::is_trivially_copyable_v<HasylabConstants>);

class Writer {
public:
  template <class T>
  void put(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  void text(const std::string& s) {
    put(static_cast<std::uint64_t>(s.size()));
    out_ += s;
  }
  std::string take() { return std::move(out_); }

private:
  std::string out_;
};

class Reader {
public:
  explicit Reader(std::string_view in) : in_(in) {}
  template <class T>
  bool get(T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (in_.size() < sizeof v) return false;
    std::memcpy(&v, in_.data(), sizeof v);
    in_.remove_prefix(sizeof v);
    return true;
  }
  bool text(std::string& s) {
    std::uint64_t n = 0;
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

}  // namespace

std::string encode_reading(const ScanReading& r) {
  Writer w;
  w.put(r.choice);
  w.text(r.file);
  std::uint64_t stored = 0;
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
  w.put(static_cast<std::uint64_t>(r.references.size()));
  for (const ReferenceEstimate& e : r.references) w.put(e);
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
  w.put(static_cast<std::uint64_t>(r.description.size()));
  for (const std::string& d : r.description) w.text(d);
  w.text(r.error);
  return w.take();
}

bool decode_reading(std::string_view bytes, ScanReading& r) {
  Reader in(bytes);
  ScanReading d;
  std::uint64_t size = 0, stored = 0, n = 0;
  if (!in.get(d.choice) || !in.text(d.file) || !in.get(size) || size != r.aintm.size() ||
      !in.count(stored, sizeof(std::uint64_t) + sizeof(float)))
    return false;
  d.aintm.assign(r.aintm.size(), kNoValue);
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
    d.exposure.assign(d.aintm.size(), 0.0f);
    for (std::size_t i : steps)
      if (!in.get(d.exposure[i])) return false;
  }
  if (!in.text(d.exposure_source)) return false;
  if (!in.get(d.Iminobs) || !in.get(d.Imaxobs) || !in.get(d.backgr) || !in.get(d.i0sum) || !in.get(d.nref) ||
      !in.get(d.havescan) || !in.get(d.missing_scan) || !in.count(n, sizeof(ReferenceEstimate)))
    return false;
  d.references.resize(static_cast<std::size_t>(n));
  for (ReferenceEstimate& e : d.references)
    if (!in.get(e)) return false;
  if (!in.count(n, 32)) return false;
  d.warnings.resize(static_cast<std::size_t>(n));
  for (ScanWarning& x : d.warnings) {
    std::uint64_t position = 0;
    if (!in.get(x.line) || !in.get(x.problem) || !in.get(x.value) || !in.get(position) || !in.text(x.place) ||
        !in.text(x.detail))
      return false;
    x.position = static_cast<std::size_t>(position);
  }
  if (!in.get(d.hasylab) || !in.get(d.hasylab_references) || !in.get(d.unlisted_warnings) ||
      !in.count(n, sizeof(std::uint64_t)))
    return false;
  d.description.resize(static_cast<std::size_t>(n));
  for (std::string& s : d.description)
    if (!in.text(s)) return false;
  if (!in.text(d.error) || !in.done()) return false;
  r = std::move(d);
  return true;
}

}  // namespace korva::scans
