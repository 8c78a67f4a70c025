// The map's CSV: the same text as printf would make it, written block by block (and read back
// through zlib when compressed), and a message when it cannot be written.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

#include "run/map_csv.h"
#include "run_fixture.h"

namespace korva::testing {
namespace {

// `n` points on one curve with values that test the formatting (rounding, tiny and huge values).
EnergyMap csv_map(std::size_t n) {
  // Nine values against a scale that repeats every seven points give 63 different gains before the
  // pattern starts again.
  const float values[] = {0.0f, 1e-7f, 0.5f, 2.5e-5f, 123456.7f, 3.999999f, 1e9f, 17.25f, 0.000125f};
  EnergyMap m;
  m.kev = {7.0f, 7.0000049f, 8.123456f};
  m.wavelength = {1.771219f, 1.7712178f, 1.5262f};
  m.h = {-2, 3}; m.k = {4, 0}; m.l = {2, -1};
  m.hc = {10, 5}; m.kc = {4, 8}; m.lc = {0, 3};
  m.direction = {1, 2};
  // One entry more than there are curves: curve c owns the points from first_point[c] up to, not
  // including, first_point[c + 1]. For n = 10 this is 0, 5, 10, which must agree with the curve
  // numbers pushed below.
  m.first_point = {0, static_cast<std::int32_t>(n / 2), static_cast<std::int32_t>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const float v = values[i % 9] * (1 + 0.001f * static_cast<float>(i % 7));
    m.curve.push_back(i < n / 2 ? 0 : 1);
    m.energy.push_back(static_cast<std::int32_t>(i % 3));
    // The first angle rounds to -180.0000 at four decimals. The modulus keeps the largest near
    // 176.19, inside the circle however many points there are.
    m.psi.push_back(-179.99995f + 0.0137f * static_cast<float>(i % 26000));
    m.gain.push_back(v);
    m.loss.push_back(values[(i + 4) % 9]);
    m.strength.push_back(std::max(v, values[(i + 4) % 9]));
    m.fwhm.push_back(0.0300049f + 1e-6f * static_cast<float>(i % 11));
  }
  return m;
}

// The reference text for the comparisons. Its header comes from map_csv_header itself, so these
// tests check the rows and not the wording of the header.
std::string printf_csv(const EnergyMap& m) {
  std::string out = map_csv_header();
  char line[256];
  for (std::size_t i = 0; i < m.points(); ++i) {
    const int c = m.curve[i], e = m.energy[i];
    std::snprintf(line, sizeof line, "%d,%d,%d,%d,%d,%d,%d,%d,%.5f,%.6f,%.4f,%.6g,%.6g,%.6g,%.5f\n", c, m.h[c], m.k[c],
                  m.l[c], m.hc[c], m.kc[c], m.lc[c], m.direction[c], m.kev[e], m.wavelength[e], m.psi[i], m.gain[i],
                  m.loss[i], m.strength[i], m.fwhm[i]);
    out += line;
  }
  return out;
}

// A file that cannot be opened gives an empty text, and a read error ends the loop early, so
// either shows up as a mismatch in the caller. zlib also passes plain files through unchanged, so
// equal text alone does not prove compression.
std::string gunzipped(const fs::path& path) {
  gzFile f = gzopen(path.string().c_str(), "rb");
  std::string out;
  char buf[65536];
  for (int n; f && (n = gzread(f, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  if (f) gzclose(f);
  return out;
}

TEST(MapCsv, AsPrintfWouldWriteItInOneBlockOrMany) {
  const fs::path dir = test_dir();
  // No points leaves just the header; the odd 50001 splits into curves of 25000 and 25001 points.
  for (std::size_t n : {0u, 10u, 50001u}) {
    SCOPED_TRACE(n);
    const EnergyMap m = csv_map(n);
    const std::string expected = printf_csv(m);
    EXPECT_EQ(map_csv(m), expected);
    EXPECT_EQ(write_map_csv(m, (dir / "map.csv").string(), false, 3), "");
    EXPECT_EQ(slurp(dir / "map.csv"), expected);
    EXPECT_EQ(write_map_csv(m, (dir / "map.csv.gz").string(), true, 3), "");
    EXPECT_EQ(gunzipped(dir / "map.csv.gz"), expected);
    // The size check shows that the file really is compressed. The short texts are left out, since
    // they hold too little repetition to shrink to a third.
    if (n > 1000) {
      EXPECT_LT(fs::file_size(dir / "map.csv.gz"), expected.size() / 3);
    }
  }
  EXPECT_TRUE(csv_wants_gzip("a.csv.gz"));
  EXPECT_FALSE(csv_wants_gzip("a.csv"));
  EXPECT_FALSE(csv_wants_gzip(".gz"));
}

TEST(MapCsv, AFileThatCannotBeWrittenIsNamed) {
  const fs::path path = test_dir() / "no such folder" / "map.csv";
  // The parent folder is never created, so opening must fail; the failure comes back as text,
  // where success gives an empty string.
  const std::string problem = write_map_csv(csv_map(10), path.string(), false, 1);
  EXPECT_NE(problem.find("cannot write the CSV file"), std::string::npos) << problem;
  EXPECT_NE(problem.find(path.string()), std::string::npos) << problem;
}

}  // namespace
}  // namespace korva::testing
