// NeXus files written by the test itself: the default plot with its attributes, datasets named
// by the selector, monitor and time normalisation, and files that cannot be used.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scan_fixture.h"
#include "scans/nexus_scan.h"

#ifdef KORVA_HAVE_HDF5
#include <hdf5.h>
#endif

using namespace korva::scans;
using namespace korva::testing;

namespace {

// Builds small HDF5 files through a thin writer, reads them back with a selector, and compares the
// steps, the point counts and the error text. The writer has to be destroyed before a file is
// read, because its destructor closes the file; write_plot sees to this by keeping it local. Its
// four points meet a grid of three steps, so the last point is read but not stored. A build
// without HDF5 has one test instead, which expects a refusal.
std::filesystem::path scratch(const std::string& name) {
  const char* tmp = std::getenv("KORVA_TEST_TMP");
  std::filesystem::path dir = tmp != nullptr ? tmp : std::filesystem::temp_directory_path();
  dir /= "nexus_scan_test";
  std::filesystem::create_directories(dir);
  return dir / name;
}

// The grid runs from psi 0 to 1 at 2 steps per degree, so steps 0, 1 and 2 stand for 0, 0.5 and 1.
ScanSetup setup_for(const std::string& selector, const MeasuredScanChoice& columns = {}) {
  ScanSetup s = scan_setup(1, "test.nxs", 2, 2, 2, 0.0f, 1.0f, 2.0f, 2);
  s.selector = selector;
  s.columns = columns;
  return s;
}

}  // namespace

#ifndef KORVA_HAVE_HDF5

// The file named here need not exist: the refusal is about the build, not the path.
TEST(NexusScan, ReportedAsNotSupportedWithoutHdf5) {
  EXPECT_FALSE(nexus_supported());
  const ScanReading r = read_nexus_scan(setup_for(""), "any.nxs");
  EXPECT_NE(r.error.find("not supported"), std::string::npos);
}

#else

namespace {

// A small writer of HDF5 files for the tests.
class H5Writer {
public:
  // Truncating lets a test write over the file of an earlier run or loop pass, as the folder is
  // not emptied.
  explicit H5Writer(const std::filesystem::path& path)
      : file_(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT)) {}
  ~H5Writer() { H5Fclose(file_); }
  // Parents must be made first, since the default link properties create no missing groups. The
  // group's own handle is closed here; what comes back is the file's, which the destructor closes,
  // so callers must not.
  hid_t group(const std::string& path, const char* nx_class) {
    const hid_t g = H5Gcreate2(file_, path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    if (nx_class != nullptr) text(g, "NX_class", nx_class);
    H5Gclose(g);
    return file_;
  }
  // A string attribute of an object: variable length (as h5py writes str) or fixed length.
  void text(const std::string& object, const char* name, const std::string& value, bool variable = true) {
    // H5Oopen takes groups and datasets alike, the root "/" included. The handle then selects the
    // private overload that writes the attribute.
    const hid_t o = H5Oopen(file_, object.c_str(), H5P_DEFAULT);
    text(o, name, value, variable);
    H5Oclose(o);
  }
  void numbers(const std::string& path, const std::vector<double>& v) {
    const hsize_t n = v.size();
    // A single number becomes a scalar dataset, not an array of length 1; count_time relies on
    // this to stand for one time for all points.
    const hid_t space = v.size() == 1 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &n, nullptr);
    const hid_t d = H5Dcreate2(file_, path.c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    H5Dclose(d);
    H5Sclose(space);
  }

private:
  hid_t file_;
  // For a variable-length string HDF5 wants the address of a char pointer, for a fixed one the
  // characters themselves, hence the two writes. A fixed string must not be empty, as HDF5 refuses
  // a size of 0.
  static void text(hid_t o, const char* name, const std::string& value, bool variable = true) {
    const hid_t type = H5Tcopy(H5T_C_S1);
    const hid_t space = H5Screate(H5S_SCALAR);
    const char* p = value.c_str();
    if (variable) {
      H5Tset_size(type, H5T_VARIABLE);
    } else {
      // No room is left for a terminating null: "counts" takes 6 bytes, so the reader must take
      // the length from the type.
      H5Tset_size(type, value.size());
    }
    const hid_t a = H5Acreate2(o, name, type, space, H5P_DEFAULT, H5P_DEFAULT);
    if (variable)
      H5Awrite(a, type, &p);
    else
      H5Awrite(a, type, p);
    // By default HDF5 keeps a file open while an attribute or dataset in it is open, so a handle
    // left here would outlast the writer's H5Fclose.
    H5Aclose(a);
    H5Sclose(space);
    H5Tclose(type);
  }
};

// One entry with an NXdata group of four points (psi 0, 0.5, 1, 2); with `attributes` the
// root, the entry and the plot carry the default-plot attributes.
std::filesystem::path write_plot(const std::string& name, bool attributes, bool variable_strings = true,
                                 const std::vector<double>& counts = {10, 40, 30, 99}) {
  const auto path = scratch(name);
  H5Writer w(path);
  w.group("/entry", "NXentry");
  w.group("/entry/data", "NXdata");
  w.group("/entry/monitor", "NXmonitor");
  w.numbers("/entry/data/psi", {0, 0.5, 1, 2});
  w.numbers("/entry/data/counts", counts);
  w.numbers("/entry/data/other", {1, 2, 3, 4});
  w.numbers("/entry/monitor/data", {100, 200, 100, 100});
  w.numbers("/entry/monitor/count_time", {2});
  // Two values for four points, to be refused as a monitor for its length.
  w.numbers("/entry/monitor/short", {1, 2});
  if (attributes) {
    w.text("/", "default", "entry", variable_strings);
    w.text("/entry", "default", "data", variable_strings);
    w.text("/entry/data", "signal", "counts", variable_strings);
    w.text("/entry/data", "axes", "psi", variable_strings);
  }
  return path;
}

std::string slurp_binary(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A case ends in one of three ways: an error text, expected steps, or neither. The last is the
// axis=other case, which has checks of its own.
struct NexusCase {
  bool attributes;
  const char* selector;
  std::vector<float> steps;  // expected aintm, empty when the reading fails
  const char* error;
};

}  // namespace

TEST(NexusScan, DefaultPlotAndNamedDatasets) {
  EXPECT_TRUE(nexus_supported());
  // The monitor holds 100, 200, 100 and 100, mean 125. Counts are scaled by mean over monitor: 10
  // becomes 12.5, 40 becomes 25 and 30 becomes 37.5.
  const float m = 500.0f / 4.0f;  // mean monitor
  const NexusCase cases[] = {
      {true, "", {10, 40, 30}, ""},                          // the default plot
      {true, "/entry", {10, 40, 30}, ""},                    // the entry's default plot
      {true, "/entry/data", {10, 40, 30}, ""},
      {true, "/entry/data/other", {1, 2, 3}, ""},            // a dataset as the signal
      {true, ",counter=other", {1, 2, 3}, ""},
      {true, ",time=/entry/monitor/count_time", {5, 20, 15}, ""},  // one time for all points
      {true, ",monitor=/entry/monitor/data", {10 * m / 100, 40 * m / 200, 30 * m / 100}, ""},
      {false, "", {}, "names no signal"},  // found by NX_class, without a signal
      {false, "/entry/data", {}, "names no signal"},
      {false, "/entry/data,counter=counts", {10, 40, 30}, ""},  // the axis named like psi
      {false, "/entry/data/counts", {10, 40, 30}, ""},
      {false, "/entry/data,counter=counts,axis=other", {}, ""},    // axis 1..4: none on 0..1 but 1
      {true, "/nowhere", {}, "no group or dataset \"/nowhere\""},
      {true, ",monitor=/entry/monitor/short", {}, "holds 2 values"},
      {true, ",counter=missing", {}, "no dataset \"missing\" for the counter"},
      {true, ",size=3", {}, "unknown key"},
  };
  // The string form changes the default-plot attributes alone; NX_class is written with variable
  // length in both passes.
  for (bool variable : {true, false}) {
    const auto with = write_plot("with.nxs", true, variable);
    const auto without = write_plot("without.nxs", false);
    for (const NexusCase& c : cases) {
      SCOPED_TRACE(std::string(c.selector) + (c.attributes ? " with" : " without") + (variable ? " vlen" : " fixed"));
      const ScanReading r = read_nexus_scan(setup_for(c.selector), (c.attributes ? with : without).string());
      if (*c.error != '\0') {
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        continue;
      }
      ASSERT_EQ(r.error, "");
      EXPECT_EQ(r.choice.format, ScanFormat::Nexus);
      // With the values 1 to 4 as the axis, only the first point lies on the grid: its count 10
      // lands at psi 1, step 2, and step 0 stays empty.
      if (c.steps.empty()) {
        EXPECT_EQ(r.aintm[0], kNoValue);
        EXPECT_FLOAT_EQ(r.aintm[2], 10.0f);
        continue;
      }
      for (std::size_t i = 0; i < c.steps.size(); ++i) EXPECT_FLOAT_EQ(r.aintm[i], c.steps[i]) << i;
      ASSERT_TRUE(r.description);
      EXPECT_EQ(r.description->points_read, 4);
      EXPECT_EQ(r.description->points_usable, 4);
      // The point at psi 2 is usable but lies beyond the grid's end at 1, hence 3 of 4.
      EXPECT_EQ(r.description->points_stored, 3);
    }
  }
}

TEST(NexusScan, ImpossibleCountsNamedByTheirPoint) {
  // Too low, not a number and too high. The last sits at psi 2, off the grid, and still gets its
  // warning, so counts are judged there too.
  const auto path = write_plot("bad.nxs", true, true, {10, -1e30, std::nan(""), 1e30});
  const ScanReading r = read_nexus_scan(setup_for(""), path.string());
  // Bad counts cost their own points, not the whole reading.
  ASSERT_EQ(r.error, "");
  EXPECT_FLOAT_EQ(r.aintm[0], 10.0f);
  EXPECT_EQ(r.aintm[1], kNoValue);
  // Stops the test here if the number is wrong, as the lines below index the list.
  ASSERT_EQ(r.warnings.size(), 3u);
  EXPECT_EQ(r.warnings[0].place, "point 2 of /entry/data/counts");
  EXPECT_NE(r.warnings[0].detail.find("impossible count -1e+30"), std::string::npos);
  EXPECT_NE(r.warnings[1].detail.find("nan"), std::string::npos);
  EXPECT_EQ(r.warnings[2].problem, ScanProblem::ImpossibleCount);
}

TEST(NexusScan, FileImageReadsLikeTheFile) {
  const auto path = write_plot("image.nxs", true);
  const std::string bytes = slurp_binary(path);
  const ScanReading a = read_nexus_scan(setup_for(""), path.string());
  const ScanReading b = read_nexus_image(setup_for(""), bytes);
  EXPECT_EQ(a.aintm, b.aintm);
  EXPECT_EQ(b.error, "");
  // Damaged images: an error, never a crash.
  for (std::size_t cut : {std::size_t{0}, std::size_t{8}, bytes.size() / 2, bytes.size() - 1}) {
    // Even a cut image gives back a step array of the grid's full size, so callers can index it
    // without looking at the error first.
    const ScanReading c = read_nexus_image(setup_for(""), std::string_view(bytes).substr(0, cut));
    EXPECT_EQ(c.aintm.size(), 3u);
  }
  // scratch only forms the path and creates no file, so this is a missing file, reported like an
  // unreadable one. No test may write that name.
  EXPECT_NE(read_nexus_scan(setup_for(""), scratch("none.nxs").string()).error.find("not a readable HDF5"),
            std::string::npos);
}

#endif
