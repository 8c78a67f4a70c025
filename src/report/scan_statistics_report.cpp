// Report lines of the scan statistics: the comparison block, the calculated extremes, the scan range.
#include "report/scan_statistics_report.h"

#include "textio/write.h"

namespace korva::report {

// The two distances from the primary intensity are formed here, each so that an extreme on its
// expected side gives a positive number: a maximum of 1250, a primary of 1000 and a minimum of 900
// print as 250 and 100. Their errors, sigmaxprim and sigprimmin, are taken ready from the measured
// statistics.
void write_scan_comparison(textio::OutputUnit& out, const scans::MeasuredStatistics& m,
                           const scans::ScanComparison& c) {
  static const textio::Layout layout(
      R"(/, /, " Deviation between calculated and measured psi    :", F8.3, /, /,)"
      R"( " Maximum measured intensity - background (cps)    :", F10.2, "  +/-  ", F7.2, "    at psi =", F8.3, /,)"
      R"( " Maximum measured intensity - I-prim     (cps)    :", F10.2, "  +/-  ", F7.2, /, /,)"
      R"( " Measured I-prim                         (cps)    :", F10.2, "  +/-  ", F7.2, /, /,)"
      R"( " Minimum measured intensity - background (cps)    :", F10.2, "  +/-  ", F7.2, "    at psi =", F8.3, /,)"
      R"( " I-prim - Minimum measured intensity     (cps)    :", F10.2, "  +/-  ", F7.2, /, /,)"
      R"( " Background                              (cps)    :", F10.2, "  +/-  ", F7.2, /, /)");
  // The fifteen values follow the layout line by line: each intensity is followed by its error,
  // and the maximum and minimum also by their psi. A swapped pair would still print, only under
  // the wrong label.
  textio::write(out, layout,
                {c.dpsi, m.Imaxobs, m.sigmaxobs, m.psimaxobs, m.Imaxobs - c.Imeasprim, m.sigmaxprim,
                 c.Imeasprim, c.Imeaserr, m.Iminobs, m.sigminobs, m.psiminobs, c.Imeasprim - m.Iminobs,
                 m.sigprimmin, m.backgr, m.sigbackgr});
}

// Nothing is computed here and no errors are shown; the primary intensity stands between the two
// extremes.
void write_calculated_scan_statistics(textio::OutputUnit& out, const scans::CalculatedScan& calc) {
  static const textio::Layout layout(
      R"(/, " Maximum calculated intensity (cps)               :", F10.2, "    at psi =", F8.3, /,)"
      R"( " I-prim                       (cps)               :", F10.2, /,)"
      R"( " Minimum calculated intensity (cps)               :", F10.2, "    at psi =", F8.3, /)");
  textio::write(out, layout,
                {calc.Imaxcalc, calc.psimaxcalc, calc.Iprimscan, calc.Imincalc, calc.psimincalc});
}

void write_scan_range(textio::OutputUnit& out, float psia, float psie, float zsw, std::int32_t nnn) {
  static const textio::Layout range(
      R"(" Scan calculated for", /, /, " psia                        :", F8.3, /,)"
      R"( " psie                        :", F8.3, /, " number of steps per degree  :", F8.3)");
  static const textio::Layout interval(R"(" phase shift interval factor :", I5)");
  textio::write(out, range, {psia, psie, zsw});
  // The range layout has no closing "/", so this text starts on a line of its own only because
  // each write ends its last line.
  textio::write(out, interval, {nnn});
}

}  // namespace korva::report
