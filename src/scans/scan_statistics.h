// Statistics of the measured and calculated scans, the scale from the references and the psi-shift search.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "scans/scan_grid.h"
#include "scans/scan_reading.h"

namespace korva::scans {

// Run values of the statistics.
struct StatisticsSetup {
  std::int32_t radkind = 0;         // 0 tube: background subtracted, counting-error factor 0.1291
  ScanGrid grid;
  std::int32_t ipsi1 = 0, ipsi2 = 0;  // steps of psi1 and psi2 (measured primary intensity)
};

// The measured scan after the reader: background removed, extremes, errors, the scale.
struct MeasuredStatistics {
  std::vector<float> aintm;         // background subtracted (tube), negatives cleared
  float backgr = 0;                 // counts per second
  float Imeasprim = 0, Imeaserr = 0;  // mean over ipsi1..ipsi2 and its error
  float Imaxobs = 0, psimaxobs = 0;   // largest value and its psi (degrees)
  float Iminobs = 0, psiminobs = 0;   // smallest value and its psi (degrees)
  float sigmaxobs = 0, sigminobs = 0, sigbackgr = 0, sigmaxprim = 0, sigprimmin = 0;
  std::int32_t nref = 0;            // reference reflections counted
  float i0sum = 0;                  // their mean estimate when nref >= 1, else the sum (0)
  std::optional<float> I0;          // incident intensity from the references, counts / (cm^2 s)
};

// Runs right after the reader (which leaves Iminobs, backgr, i0sum and nref).
MeasuredStatistics measured_scan_statistics(const StatisticsSetup& setup, ScanReading reading);

// The calculated scan with the primary intensity added, and its extremes.
struct CalculatedScan {
  std::vector<float> aint;          // counts per second
  float Iprimscan = 0;              // calculated primary intensity of all passes
  float Imaxcalc = 0, psimaxcalc = 0;
  float Imincalc = 0, psimincalc = 0;
};

CalculatedScan complete_calculated_scan(const ScanGrid& grid, std::vector<float> aint, float Iprimscan);

// Shift of the measured against the calculated scan and the values of the comparison block.
struct ScanComparison {
  std::int32_t psishift = 0;  // steps
  float dpsi = 0;             // degrees
  float Imaxcalc = 0;         // 1.0 when the calculated scan has no positive value
  float Imeasprim = 0, Imeaserr = 0;  // three times the mean for a tube
  bool searched = false;      // the shift search ran
};

// Least-deviation shift in steps (-m..m); 0 when no shift has any step to compare.
std::int32_t best_psi_shift(const ScanGrid& grid, const std::vector<float>& aintm, float Imaxobs,
                            const std::vector<float>& aint, float Imaxcalc);

ScanComparison compare_scans(std::int32_t radkind, const ScanGrid& grid, const MeasuredStatistics& m,
                             const CalculatedScan& calc);

// Everything the end of a run reports about the scans.
struct FinalScanSetup {
  std::int32_t radkind = 0;
  ScanGrid grid;
  std::int32_t havescan = 0;  // after the reader
  float Iprimscan = 0;        // sum of the calculated primary intensities of the passes
  float thetasum = 0;         // sum of the primary Bragg angles of the passes, degrees
};

struct ScanSummary {
  CalculatedScan calc;                     // Imaxcalc as the comparison left it
  std::optional<ScanComparison> comparison;  // only with a measured scan
  float mean_primary_theta = 0;            // thetasum, halved for a tube (two passes)
};

// The calculated-scan completion and, with a measured scan, the comparison.
ScanSummary summarise_scans(const FinalScanSetup& setup, std::vector<float> aint,
                            const MeasuredStatistics* measured);

}  // namespace korva::scans
