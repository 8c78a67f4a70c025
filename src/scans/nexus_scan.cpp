// Reader of NeXus (HDF5) files: the default plot of an entry, or datasets named by the user.
#include "scans/nexus_scan.h"

#include "scans/isolated_call.h"
#include "scans/measured_scan_choice.h"
#include "scans/point_series.h"
#include "scans/scan_readers.h"
#include "scans/scan_source.h"
#include "scans/scan_reading_wire.h"
#include "scans/scan_steps.h"

#ifdef KORVA_HAVE_HDF5
#include <hdf5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>
#endif

namespace korva::scans {

namespace {

// A reading that only names what went wrong.
ScanReading failed_reading(const ScanSetup& setup, const std::string& error) {
  return unusable_reading(setup, ScanFormat::Nexus, error);
}

}  // namespace

#ifndef KORVA_HAVE_HDF5

bool nexus_supported() { return false; }

ScanReading read_nexus_scan(const ScanSetup& setup, const std::string&, const IsolationLimits&) {
  return failed_reading(setup, "NeXus (HDF5) files are not supported by this build (built without HDF5)");
}

ScanReading read_nexus_image(const ScanSetup& setup, std::string_view, const IsolationLimits&) {
  return failed_reading(setup, "NeXus (HDF5) files are not supported by this build (built without HDF5)");
}

#else

namespace {

constexpr auto kMostPoints = static_cast<hsize_t>(kMostScanPoints);  // points a dataset may hold
constexpr std::size_t kLongestText = 65536;  // bytes of a string attribute
constexpr hsize_t kMostLinks = 100000;       // members of a group that are searched

// An HDF5 identifier closed with its own function when it goes out of scope.
class Handle {
public:
  using Close = herr_t (*)(hid_t);
  // Takes ownership of `id`. HDF5 reports failure with a negative identifier, so the result of an
  // open call can be wrapped unchecked and tested with `valid()` later; nothing is closed for a
  // negative one.
  Handle(hid_t id, Close close) : id_(id), close_(close) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // The source is set to -1 so that the identifier is closed once, by its new owner.
  Handle(Handle&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = -1; }
  Handle& operator=(Handle&& o) noexcept {
    // Without this test a self-assignment would close the identifier and then lose it.
    if (this != &o) {
      if (id_ >= 0) close_(id_);
      id_ = o.id_;
      close_ = o.close_;
      o.id_ = -1;
    }
    return *this;
  }
  ~Handle() {
    if (id_ >= 0) close_(id_);
  }
  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }

private:
  hid_t id_;
  Close close_;
};

// HDF5's own error printing off while a file is read, as it was afterwards.
class QuietErrors {
public:
  // Probing for objects that may be absent is normal here, and each failed call would otherwise
  // print HDF5's error stack. The handler in force is saved first so the destructor can put it
  // back.
  QuietErrors() {
    H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  }
  ~QuietErrors() { H5Eset_auto2(H5E_DEFAULT, func_, data_); }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

private:
  H5E_auto2_t func_ = nullptr;
  void* data_ = nullptr;
};

// The strings of a string attribute (one, or an array of them); none when there is no such
// attribute or it holds no strings.
std::optional<std::vector<std::string>> string_attribute(hid_t object, const char* name) {
  // The call gives 0 for no attribute and a negative value for failure; both mean "none" to the
  // callers.
  if (H5Aexists(object, name) <= 0) return std::nullopt;
  const Handle a(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  if (!a.valid()) return std::nullopt;
  const Handle type(H5Aget_type(a.get()), H5Tclose);
  const Handle space(H5Aget_space(a.get()), H5Sclose);
  if (!type.valid() || !space.valid() || H5Tget_class(type.get()) != H5T_STRING) return std::nullopt;
  const hssize_t n = H5Sget_simple_extent_npoints(space.get());
  // Checked before any buffer is sized from `n`; with the text limit, a fixed-length read stays
  // within 1000 x 65536 bytes.
  if (n < 1 || n > 1000) return std::nullopt;
  std::vector<std::string> out;
  const Handle mem(H5Tcopy(H5T_C_S1), H5Tclose);
  if (H5Tis_variable_str(type.get()) > 0) {
    H5Tset_size(mem.get(), H5T_VARIABLE);
    H5Tset_cset(mem.get(), H5Tget_cset(type.get()));
    // For variable-length strings HDF5 allocates each text and fills in the pointers. They are
    // copied into `out` first, a null pointer becoming an empty string, and then the library's
    // memory is given back by the reclaim call.
    std::vector<char*> text(static_cast<std::size_t>(n), nullptr);
    if (H5Aread(a.get(), mem.get(), text.data()) < 0) return std::nullopt;
    for (char* t : text) out.emplace_back(t != nullptr ? std::string(t).substr(0, kLongestText) : std::string());
#if H5_VERSION_GE(1, 12, 0)
    H5Treclaim(mem.get(), space.get(), H5P_DEFAULT, text.data());
#else
    H5Dvlen_reclaim(mem.get(), space.get(), H5P_DEFAULT, text.data());
#endif
    return out;
  }
  const std::size_t size = H5Tget_size(type.get());
  if (size == 0 || size > kLongestText) return std::nullopt;
  H5Tset_size(mem.get(), size);
  // Fixed-length strings arrive as one block of `n` slots of `size` bytes: with size 8 the second
  // string starts at byte 8. The scan for the terminator is bounded by `size` so that it cannot
  // run into the next slot.
  std::vector<char> text(size * static_cast<std::size_t>(n), '\0');
  if (H5Aread(a.get(), mem.get(), text.data()) < 0) return std::nullopt;
  for (hssize_t i = 0; i < n; ++i) {
    const char* t = text.data() + static_cast<std::size_t>(i) * size;
    std::size_t len = 0;
    while (len < size && t[len] != '\0') ++len;
    out.emplace_back(t, len);
  }
  return out;
}

// A missing attribute, one of another type and an empty text all give an empty string, so callers
// test only for `empty()`.
std::string first_string(hid_t object, const char* name) {
  const auto s = string_attribute(object, name);
  return s && !s->empty() ? s->front() : std::string();
}

std::string nx_class(hid_t object) { return first_string(object, "NX_class"); }

// An object of the file (or below a group) by its path; invalid when there is none.
Handle open_object(hid_t base, const std::string& path) {
  // `default_member` relies on this: a group without a "default" attribute yields an empty path,
  // which must come back invalid so that the search by class follows.
  if (path.empty()) return Handle(-1, H5Oclose);
  return Handle(H5Oopen(base, path.c_str(), H5P_DEFAULT), H5Oclose);
}

bool is_group(const Handle& h) { return h.valid() && H5Iget_type(h.get()) == H5I_GROUP; }
bool is_dataset(const Handle& h) { return h.valid() && H5Iget_type(h.get()) == H5I_DATASET; }

// The name of an object ("/entry/data").
std::string name_of(hid_t object) {
  // The first call only asks for the length, which excludes the terminator. For "/entry" it gives
  // 6, the buffer gets 7 bytes, and the final resize drops the terminator again.
  const ssize_t n = H5Iget_name(object, nullptr, 0);
  if (n <= 0) return {};
  std::string name(static_cast<std::size_t>(n) + 1, '\0');
  H5Iget_name(object, name.data(), name.size());
  name.resize(static_cast<std::size_t>(n));
  return name;
}

// The first member group of `group` whose NX_class is `wanted` (creation order where the file
// keeps it, else by name).
Handle first_group_of_class(hid_t group, const std::string& wanted) {
  H5G_info_t info;
  if (H5Gget_info(group, &info) < 0) return Handle(-1, H5Oclose);
  // A file need not keep creation order; the length query then fails at i = 0 and the pass by name
  // takes over. If creation order is kept but nothing matches, the pass by name runs as well and
  // finds nothing either.
  for (H5_index_t index : {H5_INDEX_CRT_ORDER, H5_INDEX_NAME}) {
    for (hsize_t i = 0; i < info.nlinks && i < kMostLinks; ++i) {
      const ssize_t n = H5Lget_name_by_idx(group, ".", index, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
      if (n <= 0) break;  // this index is not kept
      std::string name(static_cast<std::size_t>(n) + 1, '\0');
      H5Lget_name_by_idx(group, ".", index, H5_ITER_INC, i, name.data(), name.size(), H5P_DEFAULT);
      name.resize(static_cast<std::size_t>(n));
      // Each member is closed at the end of its turn unless it is returned, when ownership moves
      // to the caller. A link that cannot be opened gives an invalid handle and is passed over.
      Handle member = open_object(group, name);
      if (is_group(member) && nx_class(member.get()) == wanted) return member;
    }
  }
  return Handle(-1, H5Oclose);
}

// The group its "default" attribute names, else its first member of the class.
Handle default_member(hid_t group, const std::string& wanted) {
  // The class of the named group is not checked here; `default_plot` examines it on its next
  // round. A name that leads to no group falls back to the search by class.
  const std::string name = first_string(group, "default");
  Handle named = open_object(group, name);
  if (is_group(named)) return named;
  return first_group_of_class(group, wanted);
}

// The NXdata group of the file's default plot, or of the named entry.
Handle default_plot(hid_t start) {
  // Opening "." yields a second identifier for the same object, so `group` can close its own while
  // the caller keeps `start`.
  Handle group(H5Oopen(start, ".", H5P_DEFAULT), H5Oclose);
  // From the root the rounds see root, entry and data group; from an entry they see entry and data
  // group. The bound of three also ends a chain of "default" attributes that loops back on itself.
  for (int depth = 0; depth < 3 && is_group(group); ++depth) {
    const std::string cls = nx_class(group.get());
    if (cls == "NXdata") return group;
    group = default_member(group.get(), cls == "NXentry" ? "NXdata" : "NXentry");
  }
  return Handle(-1, H5Oclose);
}

// The values of a dataset of numbers (one dimension, or a single value), as doubles.
std::optional<std::vector<double>> read_numbers(const Handle& d, std::string& error) {
  const Handle space(H5Dget_space(d.get()), H5Sclose);
  const Handle type(H5Dget_type(d.get()), H5Tclose);
  const std::string name = name_of(d.get());
  if (!space.valid() || !type.valid()) {
    error = "dataset " + name + " cannot be read";
    return std::nullopt;
  }
  const H5T_class_t cls = H5Tget_class(type.get());
  if (cls != H5T_INTEGER && cls != H5T_FLOAT) {
    error = "dataset " + name + " does not hold numbers";
    return std::nullopt;
  }
  const int rank = H5Sget_simple_extent_ndims(space.get());
  const hssize_t n = H5Sget_simple_extent_npoints(space.get());
  if (rank >= 0 && rank <= 1 && n >= 0 && static_cast<hsize_t>(n) > kMostPoints) {
    error = "dataset " + name + " holds " + std::to_string(n) + " values, more than the " +
            std::to_string(kMostPoints) + " a scan may hold";
    return std::nullopt;
  }
  if (rank < 0 || rank > 1 || n < 0) {
    error = "dataset " + name + " is not a list of values (rank " + std::to_string(rank) + ")";
    return std::nullopt;
  }
  std::vector<double> values(static_cast<std::size_t>(n));
  if (n > 0 && H5Dread(d.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) {
    error = "dataset " + name + " cannot be read";
    return std::nullopt;
  }
  return values;
}

// The values of a small dataset of numbers of any rank (a 1 x 3 x 3 ub_matrix), at most `most`;
// none when it is absent, larger, not numbers or not finite.
std::optional<std::vector<double>> small_numbers(hid_t group, const std::string& path, std::size_t most) {
  if (H5Lexists(group, path.substr(0, path.find('/')).c_str(), H5P_DEFAULT) <= 0) return std::nullopt;
  const Handle d = open_object(group, path);
  if (!is_dataset(d)) return std::nullopt;
  const Handle space(H5Dget_space(d.get()), H5Sclose);
  const Handle type(H5Dget_type(d.get()), H5Tclose);
  if (!space.valid() || !type.valid()) return std::nullopt;
  const H5T_class_t cls = H5Tget_class(type.get());
  const hssize_t n = H5Sget_simple_extent_npoints(space.get());
  if ((cls != H5T_INTEGER && cls != H5T_FLOAT) || n <= 0 || static_cast<std::size_t>(n) > most) return std::nullopt;
  std::vector<double> values(static_cast<std::size_t>(n));
  if (H5Dread(d.get(), H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()) < 0) return std::nullopt;
  for (double v : values)
    if (!std::isfinite(v)) return std::nullopt;
  return values;
}

// Angstrom in one unit of a wavelength's "units" attribute (none given: Angstrom); none for
// a unit that is not a length.
std::optional<double> angstrom_per_unit(const std::string& units) {
  if (units.empty() || units == "Angstrom" || units == "angstrom" || units == "A" || units == "\u00c5") return 1.0;
  if (units == "nm") return 10.0;
  if (units == "pm") return 0.01;
  if (units == "m") return 1.0e10;
  return std::nullopt;
}

template <std::size_t N>
std::optional<std::array<double, N>> exactly(const std::optional<std::vector<double>>& v) {
  if (!v || v->size() != N) return std::nullopt;
  std::array<double, N> a{};
  std::copy(v->begin(), v->end(), a.begin());
  return a;
}

// The NXsample of the entry the plot belongs to (else of the first NXentry): ub_matrix,
// orientation_matrix, unit_cell_abc with unit_cell_alphabetagamma (else unit_cell), and the
// wavelength of the entry's monochromator or beam. None when it records no lattice and no matrix.
std::optional<ScanOrientation> nexus_orientation(hid_t file, const std::string& plot_path) {
  const std::size_t second = plot_path.find('/', 1);
  Handle entry = plot_path.size() > 1 ? open_object(file, plot_path.substr(0, second)) : Handle(-1, H5Oclose);
  if (!is_group(entry) || nx_class(entry.get()) != "NXentry") entry = first_group_of_class(file, "NXentry");
  if (!is_group(entry)) return std::nullopt;
  const Handle sample = first_group_of_class(entry.get(), "NXsample");
  if (!is_group(sample)) return std::nullopt;
  ScanOrientation o;
  o.source = OrientationSource::NexusSample;
  o.sense = PsiSense::You;  // NeXus writers follow diffcalc (You 1999)
  o.place = name_of(sample.get());
  o.ub = exactly<9>(small_numbers(sample.get(), "ub_matrix", 9));
  o.u = exactly<9>(small_numbers(sample.get(), "orientation_matrix", 9));
  const auto abc = exactly<3>(small_numbers(sample.get(), "unit_cell_abc", 3));
  const auto angles = exactly<3>(small_numbers(sample.get(), "unit_cell_alphabetagamma", 3));
  if (abc && angles)
    o.lattice = std::array<double, 6>{(*abc)[0], (*abc)[1], (*abc)[2], (*angles)[0], (*angles)[1], (*angles)[2]};
  else
    o.lattice = exactly<6>(small_numbers(sample.get(), "unit_cell", 6));
  if (o.lattice)
    for (std::size_t i = 0; i < 6; ++i)
      if (!((*o.lattice)[i] > 0.0) || (i >= 3 && !((*o.lattice)[i] < 180.0))) o.lattice.reset();
  for (const char* path : {"instrument/monochromator/wavelength", "instrument/beam/incident_wavelength",
                           "sample/beam/incident_wavelength"}) {
    const auto w = small_numbers(entry.get(), path, kMostScanPoints);
    const auto per_angstrom = w ? angstrom_per_unit(first_string(open_object(entry.get(), path).get(), "units"))
                                : std::nullopt;
    if (w && per_angstrom && w->front() > 0.0) {
      o.wavelength = w->front() * *per_angstrom;
      break;
    }
  }
  if (!o.lattice && !o.ub && !o.u) return std::nullopt;
  return o;
}

// A dataset of the plot named like psi or azimuth.
std::string psi_like_member(hid_t group) {
  // The order is the priority: a group holding both "psi" and "azimuth" gives "psi". The link is
  // tested before the object is opened, and a group of that name does not count.
  for (const char* name : {"psi", "azimuth", "azim", "Psi", "PSI"})
    if (H5Lexists(group, name, H5P_DEFAULT) > 0 && is_dataset(open_object(group, name))) return name;
  return {};
}

// Names of the signal and the first axis of an NXdata group by its attributes.
struct PlotNames {
  std::string signal, axis;
};
PlotNames plot_names(hid_t plot) {
  PlotNames p;
  p.signal = first_string(plot, "signal");
  if (const auto axes = string_attribute(plot, "axes"); axes && !axes->empty()) {
    // One string "psi" or "psi:other", or an array; "." marks a dimension without an axis.
    std::string first = axes->front();
    // "psi:other" is cut at index 3 to "psi"; without a separator `npos` keeps the whole text.
    first = first.substr(0, first.find_first_of(":,"));
    if (first != ".") p.axis = first;
  }
  // Also covers an `axes` attribute whose first entry is ".", because that leaves the axis empty.
  if (p.axis.empty()) p.axis = psi_like_member(plot);
  return p;
}

struct Column {
  std::string name;
  std::vector<double> values;
};

// A dataset named relative to the plot (or absolute); none with the error set.
std::optional<Column> read_column(hid_t file, hid_t plot, const std::string& name, const std::string& what,
                                  std::string& error) {
  // A leading slash selects the file as base, so absolute names work even when there is no plot
  // and `plot` is -1. A relative name then fails to open and is reported as missing from "/".
  const Handle d = open_object(!name.empty() && name[0] == '/' ? file : plot, name);
  const std::string where = plot >= 0 ? name_of(plot) : std::string("/");
  if (!is_dataset(d)) {
    error = "no dataset \"" + name + "\" for the " + what + " (looked in " + where + ")";
    return std::nullopt;
  }
  auto values = read_numbers(d, error);
  if (!values) return std::nullopt;
  return Column{name_of(d.get()), std::move(*values)};
}

// The value of point i: one per point, or one for all.
double value_at(const Column& c, std::size_t i) { return c.values.size() == 1 ? c.values[0] : c.values[i]; }

// This check is what keeps `value_at` in range: it indexes up to n - 1 unless the column holds
// exactly one value.
bool fits(const Column& c, std::size_t n, bool single_allowed) {
  return c.values.size() == n || (single_allowed && c.values.size() == 1);
}


// The names of the members of a group, in creation order where the file keeps it, else by name
// (at most kMostLinks).
std::vector<std::string> member_names(hid_t group) {
  std::vector<std::string> names;
  H5G_info_t info;
  if (H5Gget_info(group, &info) < 0) return names;
  for (H5_index_t index : {H5_INDEX_CRT_ORDER, H5_INDEX_NAME}) {
    for (hsize_t i = 0; i < info.nlinks && i < kMostLinks; ++i) {
      const ssize_t n = H5Lget_name_by_idx(group, ".", index, H5_ITER_INC, i, nullptr, 0, H5P_DEFAULT);
      if (n <= 0) break;  // this index is not kept
      std::string name(static_cast<std::size_t>(n) + 1, '\0');
      H5Lget_name_by_idx(group, ".", index, H5_ITER_INC, i, name.data(), name.size(), H5P_DEFAULT);
      name.resize(static_cast<std::size_t>(n));
      names.push_back(std::move(name));
    }
    if (!names.empty()) break;
  }
  return names;
}

// The paths a selector may name, for the message of a path that is not there: the NXentry
// groups, their NXdata groups and the datasets of those ("/entry (NXentry), /entry/data
// (NXdata): psi, counts"), at most kListedPaths groups.
std::string scan_paths(hid_t file) {
  constexpr std::size_t kListedPaths = 20;
  std::string list;
  std::size_t listed = 0;
  const auto add = [&](const std::string& text) {
    if (listed++ < kListedPaths) list += (list.empty() ? "" : ", ") + text;
  };
  for (const std::string& entry : member_names(file)) {
    const Handle e = open_object(file, entry);
    if (!is_group(e)) continue;
    const std::string cls = nx_class(e.get());
    add("/" + entry + (cls.empty() ? "" : " (" + cls + ")"));
    for (const std::string& member : member_names(e.get())) {
      const Handle g = open_object(e.get(), member);
      if (!is_group(g) || nx_class(g.get()) != "NXdata") continue;
      std::string datasets;
      std::size_t shown = 0;
      for (const std::string& d : member_names(g.get())) {
        if (!is_dataset(open_object(g.get(), d))) continue;
        if (shown++ == kListedPaths) {
          datasets += " ...";
          break;
        }
        datasets += (datasets.empty() ? ": " : " ") + d;
      }
      add("/" + entry + "/" + member + " (NXdata" + datasets + ")");
    }
  }
  if (listed > kListedPaths) list += ", ...";
  return list.empty() ? "the file holds no groups" : "the file holds " + list;
}

ScanReading read_open_file(const ScanSetup& setup, hid_t file) {
  ScanReading r = failed_reading(setup, {});
  const ScanSelector sel = parse_scan_selector(setup.selector, setup.columns);
  if (!sel.error.empty()) {
    r.error = sel.error;
    return r;
  }
  const MeasuredScanChoice& c = sel.columns;
  // The NXdata group: the default plot, or the named group; a named dataset is the signal.
  std::string signal_name = c.counter;
  Handle plot(-1, H5Oclose);
  if (sel.target.empty()) {
    plot = default_plot(file);
  } else {
    Handle target = open_object(file, sel.target);
    if (is_dataset(target)) {
      if (signal_name.empty()) signal_name = name_of(target.get());
      const std::string name = name_of(target.get());
      const std::size_t slash = name.rfind('/');
      plot = open_object(file, slash == 0 || slash == std::string::npos ? "/" : name.substr(0, slash));
    } else if (is_group(target)) {
      plot = nx_class(target.get()) == "NXdata" ? std::move(target) : default_plot(target.get());
    } else {
      r.error = "no group or dataset \"" + sel.target + "\" in the file; " + scan_paths(file);
      return r;
    }
  }
  PlotNames names = plot.valid() ? plot_names(plot.get()) : PlotNames{};
  if (!signal_name.empty()) names.signal = signal_name;
  if (!c.axis.empty()) names.axis = c.axis;
  const hid_t plot_id = plot.valid() ? plot.get() : -1;
  if (names.signal.empty()) {
    r.error = plot.valid() ? "the plot " + name_of(plot_id) + " names no signal; name it with counter=DATASET"
                           : "the file has no default plot (NXentry with NXdata); name the datasets with FILE#/path";
    return r;
  }
  if (names.axis.empty()) {
    r.error = "the plot names no axis and holds no dataset named like psi; name it with axis=DATASET";
    return r;
  }
  std::string error;
  const auto signal = read_column(file, plot_id, names.signal, "counter", error);
  const auto axis = signal ? read_column(file, plot_id, names.axis, "psi axis", error) : std::nullopt;
  std::optional<Column> monitor, time;
  if (axis && !c.monitor.empty()) monitor = read_column(file, plot_id, c.monitor, "monitor", error);
  if (axis && !c.time.empty() && (c.monitor.empty() || monitor))
    time = read_column(file, plot_id, c.time, "counting time", error);
  if (!error.empty()) {
    r.error = error;
    return r;
  }
  const std::size_t n = signal->values.size();
  const std::initializer_list<const Column*> others{&*axis, monitor ? &*monitor : nullptr, time ? &*time : nullptr};
  for (const Column* col : others) {
    if (col == nullptr || fits(*col, n, col != &*axis)) continue;
    r.error = "dataset " + col->name + " holds " + std::to_string(col->values.size()) + " values, the signal " +
              signal->name + " " + std::to_string(n);
    return r;
  }
  PointSeries series(setup.grid, monitor.has_value(), time.has_value(), signal->name);
  for (std::size_t i = 0; i < n; ++i) {
    ScanPoint p;
    p.index = static_cast<std::int64_t>(i) + 1;
    p.psi = axis->values[i];
    p.counts = signal->values[i];
    if (monitor) p.monitor = value_at(*monitor, i);
    if (time) p.time = value_at(*time, i);
    series.add(p);
  }
  const PointTally t = series.finish(r);
  r.exposure_source = time ? "NeXus dataset " + time->name : std::string("NeXus counts per point, no time dataset");
  ScanDescription& d = r.description.emplace();
  d.plot = plot.valid() ? name_of(plot_id) : std::string("/");
  d.default_plot = sel.target.empty();
  d.axis = axis->name;
  d.counter = signal->name;
  d.monitor = monitor ? monitor->name : std::string();
  d.time = time ? time->name : std::string();
  d.axis_named = !c.axis.empty();
  d.counter_named = !(c.counter.empty() && signal_name.empty());
  d.points_read = t.read;
  d.points_usable = t.usable;
  d.points_stored = t.stored;
  r.orientation = nexus_orientation(file, d.plot);
  r.error.clear();
  finish_reading(r, t.stored > 0);
  return r;
}


// The reading of an HDF5 file opened by `open` (its error when it cannot be opened), done in
// a child process: a damaged file can crash or hang the HDF5 library itself.
ScanReading read_isolated(const ScanSetup& setup, const std::function<hid_t()>& open, const IsolationLimits& limits) {
  const auto work = [&]() {
    const QuietErrors quiet;
    const Handle file(open(), H5Fclose);
    const ScanReading r = file.valid() ? read_open_file(setup, file.get()) : failed_reading(setup, "not a readable HDF5 file");
    return encode_reading(r);
  };
  IsolationLimits room = limits;
  room.memory += 8 * setup.grid.size();  // the steps of the reading and of its points
  const IsolatedResult done = run_isolated(work, room);
  if (done.outcome == IsolatedOutcome::TimedOut)
    return failed_reading(setup, "the HDF5 library did not finish reading it within " + std::to_string(limits.seconds) + " s");
  if (done.outcome != IsolatedOutcome::Answered)
    return failed_reading(setup, "the HDF5 library failed reading it (" + isolation_failure(done, room) + ")");
  ScanReading r = start_file_reading(setup, ScanFormat::Nexus);
  if (!decode_reading(done.answer, r))
    return failed_reading(setup, "the HDF5 library failed reading it (its answer was cut short)");
  return r;
}

}  // namespace

bool nexus_supported() { return true; }

ScanReading read_nexus_scan(const ScanSetup& setup, const std::string& path, const IsolationLimits& limits) {
  return read_isolated(setup, [&] { return H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT); }, limits);
}

ScanReading read_nexus_image(const ScanSetup& setup, std::string_view image, const IsolationLimits& limits) {
  return read_isolated(
      setup,
      [&]() -> hid_t {
        const Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        if (!fapl.valid() || H5Pset_fapl_core(fapl.get(), 65536, 0) < 0 ||
            H5Pset_file_image(fapl.get(), const_cast<char*>(image.data()), image.size()) < 0)
          return -1;
        return H5Fopen("korva-image.nxs", H5F_ACC_RDONLY, fapl.get());
      },
      limits);
}

#endif

namespace {
bool sniff_nexus(const ScanProbe& p) { return sniff_scan_content(p.head) == ScanContent::Hdf5; }
ScanReading read_nexus(const ScanInput& in) { return read_nexus_scan(in.setup, in.path); }
}  // namespace

ScanReaderEntry nexus_reader() { return {"NeXus", sniff_nexus, read_nexus, true}; }

}  // namespace korva::scans
