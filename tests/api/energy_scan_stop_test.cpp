// An energy scan asked to stop writes no file and says it was stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "api/energy_scan.h"
#include "api/model.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

// Starts an energy scan with its stop flag already set and checks that it fails with the stop
// message and leaves neither page nor CSV. The same options are then run again with the flag
// cleared.
TEST(EnergyScanStop, WritesNothingAndSaysSo) {
  const char* base = std::getenv("KORVA_TEST_TMP");
  const fs::path dir = (base ? fs::path(base) : fs::temp_directory_path()) / "api_energy_scan_stop";
  fs::create_directories(dir);
  const Model m = Model::read_file((fs::path(KORVA_SOURCE_DIR) / "examples" / "si222_map.inp").string());
  ASSERT_TRUE(m.ok()) << m.problem();
  std::atomic<bool> stop{true};
  EnergyScanOptions o;
  o.psi = 12;
  o.kev_from = 7.9;
  o.kev_to = 8.0;
  o.kev_step = 0.01;
  o.page_path = (dir / "stopped.ps").string();
  o.csv_path = (dir / "stopped.csv").string();
  o.convert_page = false;
  o.stop = &stop;
  fs::remove(o.page_path);  // of an earlier run of the test
  fs::remove(o.csv_path);
  const EnergyScan s = energy_scan(m, o);
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error, "the energy scan was stopped");
  EXPECT_FALSE(fs::exists(o.page_path));
  EXPECT_FALSE(fs::exists(o.csv_path));
  // The options hold a pointer to the flag, so clearing it here is enough for the next run. That
  // run must write the page, which shows that the stop, not a bad path or request, kept it away
  // above.
  stop = false;
  const EnergyScan done = energy_scan(m, o);
  EXPECT_TRUE(done.ok) << done.error;
  EXPECT_TRUE(fs::exists(o.page_path));
}

}  // namespace
}  // namespace korva::api
