// The run's last step before the final elapsed-time line: the event-count summary and the page.
#include "run/plot_step.h"

#include "plot/scan_page.h"
#include "report/azimuth_report.h"
#include "report/plot_page_report.h"
#include "report/plot_report.h"

namespace korva {

namespace {

// The unit table may return null for this number; summary_and_page then skips the page but has
// already written the summary.
constexpr int kPageUnit = 7;

// Gathers the page's values from the run state, the scan figures and the clock time into the one
// struct uplot takes. A field of ScanPageInput with no line here keeps its default, so a new page
// value must be copied here too.
plot::ScanPageInput page_input(const RunState& d, const ScanFigures& f, const CalendarTime& now) {
  plot::ScanPageInput in;
  in.title = d.title;
  if (d.azimuth.given()) in.azimuth = azimuth_frame_summary(d.azimuth);
  // The order is day, month, two-digit year, then the time. The year loses its century: 2031 gives
  // 31, and 2005 gives 5 with no leading zero.
  in.clock = {now.day, now.month, now.year % 100, now.hour, now.minute, now.second};
  in.h = d.primary.h;
  in.k = d.primary.k;
  in.l = d.primary.l;
  in.radtype = d.beam.radtype;
  in.radkind = d.beam.radkind;
  in.lammin = d.beam.lammin;
  in.lammax = d.beam.lammax;
  in.hw1 = d.beam.hw1;
  in.hw2 = d.beam.hw2;
  in.theta_prim = d.engine.thetasum;  // the mean over the passes after the statistics
  in.f = d.primary.f;
  in.phi = d.primary.phi;
  in.zsw = d.scan.zsw;
  in.psia = d.scan.psia;
  in.psie = d.scan.psie;
  in.psid = d.engine.psid;
  in.diverp = d.beam.diverp;
  in.divers = d.beam.divers;
  in.radius = d.sample.radius_um;
  in.eta = d.sample.eta;
  in.nnn = d.scan.nnn;
  in.drumin = d.scan.drumin;
  in.dru001 = d.scan.dru001;
  in.zeimax = d.scan.zeimax;
  in.havescan = d.havescan;
  in.aint = d.aint;
  in.aintm = d.aintm;
  in.Iprimscan = f.Iprimscan;
  in.Imaxcalc = f.Imaxcalc;
  in.Imincalc = f.Imincalc;
  in.Imeasprim = d.measured.pmeas;
  in.Imaxobs = f.Imaxobs;
  in.Iminobs = f.Iminobs;
  in.sigmaxobs = f.sigmaxobs;
  in.sigminobs = f.sigminobs;
  in.psishift = f.psishift;
  in.psilam = d.engine.psilam;
  in.nlisted = d.engine.nlisted1;
  in.ninrange = d.engine.ninrange1;
  return in;
}

}  // namespace

void summary_and_page(const RunState& d, const ScanFigures& figures, textio::UnitTable& units,
                      textio::OutputUnit& out, const Clocks& clocks, int threads) {
  // This call comes first because its result decides whether a page is drawn.
  const bool draw = write_summary_or_no_plot(out, d.beam.radkind, d.scan.drumin, d.engine.nadded, figures.Imaxcalc,
                                             figures.Imincalc);
  textio::OutputUnit* page = units.output(kPageUnit);
  if (!draw || page == nullptr) return;
  // The page input is built only after the early return above, so the page carries the clock time
  // of its drawing. uplot hands its messages back as a list, and they go to the print output, not
  // to the page.
  const std::vector<plot::PlotMessage> messages = plot::uplot(page_input(d, figures, clocks.calendar()), *page, threads);
  write_plot_messages(messages, out);
}

}  // namespace korva
