// Report lines before the plot page: the event-count summary, or the message that no page is drawn.
#include "report/plot_page_report.h"

#include "plot/scan_page.h"
#include "textio/write.h"

namespace korva {

// Both layouts take the same two values, so radkind changes the wording only. The threshold
// printed is one hundredth of drumin: 50 counts per second give 0.5.
void write_event_summary(textio::OutputUnit& out, std::int32_t radkind, float drumin, std::int32_t nadded) {
  static const textio::Layout tube(
      R"(/, /, " Number of multiple diffraction events in the 360 degree psi-scan", /,)"
      R"( " (K-alpha1 + K-alpha2) with intensity > ", E10.2, " : ", I10)");
  static const textio::Layout single(
      R"(/, /, " Number of multiple diffraction events in the 360 degree psi-scan", /,)"
      R"( " with intensity > ", E10.2, " : ", I10)");
  textio::write(out, radkind == 0 ? tube : single, {0.01f * drumin, nadded});
}

void write_no_plot(textio::OutputUnit& out) {
  static const textio::Layout layout(
      R"(/, /, " The number of multiple diffraction events with intensities > 0.01 times drumin is zero!", /,)"
      R"( " No graphical output is produced.", /, " Please decrease drumin on the sixth input line")");
  textio::write(out, layout, {});
}

// The same test picks the message and the return value, so the report cannot announce a page that
// the caller is told not to draw.
bool write_summary_or_no_plot(textio::OutputUnit& out, std::int32_t radkind, float drumin, std::int32_t nadded,
                              float Imaxcalc, float Imincalc) {
  // The test also receives the largest and smallest calculated intensity, not just the number of
  // events. The caller must act on the false returned here and skip the page.
  if (!plot::page_is_drawn(nadded, Imaxcalc, Imincalc)) {
    write_no_plot(out);
    return false;
  }
  write_event_summary(out, radkind, drumin, nadded);
  return true;
}

}  // namespace korva
