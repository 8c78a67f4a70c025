// Report blocks of a wavelength pass: parameters, primary reflection, event lines, counts.
#include "report/pass_report.h"

#include <cmath>

#include "crystal/angles.h"
#include "report/event_columns.h"
#include "textio/write.h"

namespace korva {

namespace {

using textio::Layout;

void write_parameter_block(const PassReportContext& ctx, const PassReport& pass, textio::OutputUnit& out) {
  // Being static, the layout is built on the first call and reused for each later pass. The
  // adjacent literals join into one string, so each fragment that is followed by another must end
  // with its own comma.
  static const Layout parameters(R"L(/, /, 20X, "*** Multiple diffraction events ***", /, /, )L"
      R"L("           calculated for the primary reflection:", 3I3, /, /, )L"
      R"L(" wavelength        :", F8.5, /, " deltalambda/lambda:", F8.5, /, /, )L"
      R"L(" divergence of the primary beam", /, )L"
      R"L(" parallel to the scattering plane of the primary reflection:", F6.4, /, )L"
      R"L(" normal   to the scattering plane of the primary reflection:", F6.4, /, /, )L"
      R"L(" mosaic spread (degrees)  :", F7.3, /, " mosaic block radius (mue):", F7.2, /, )L"
      R"L(" Maximum possible h, k, l  :", 3I5, /, " Reference direction       :", 3F5.1, 3X, /, )L"
      R"L(" Psi=0 difference between diffractometer and ", "reference direction: PsiD =", F8.2)L");
  const PassSummary& ps = pass.summary;
  const ReferenceDirection& r = pass.reference;
  textio::write(out, parameters,
                {ctx.primary.h, ctx.primary.k, ctx.primary.l, pass.constants.lam, pass.constants.dlam,
                 ctx.beam.diverp, ctx.beam.divers, ctx.sample.eta, ctx.sample.radius_um, ps.hmax, ps.kmax,
                 ps.lmax, r.refx, r.refy, r.refz, pass.psid});
}

// Ends with the threshold line and the column headings of the event list, so it has to be written
// directly before the event lines.
void write_primary_block(const PassReportContext& ctx, const PassReport& pass, textio::OutputUnit& out) {
  // The std::string around the first literals lets + append the heading text, which is fetched
  // from event_heading_layout() when the layout is built.
  static const Layout primary(std::string(R"L(/, /, )L"
      R"L(" theta                of the primary reflection:", F7.2, /, )L"
      R"L(" Interplanar spacing  of the primary reflection:", F7.4, /, )L"
      R"L(" fcalc                of the primary reflection:", F7.2, /, )L"
      R"L(" calculated intensity of the primary reflection:", F12.2, /, )L"
      R"L(" measured intensity   of the primary reflection:", F12.2, " +/- ", F8.2, 2X, )L"
      R"L("in the psi-interval:", 2F10.3, /, )L"
      R"L(" phase                of the primary reflection:", F7.2, /, )L"
      R"L(" Lorentz-factor       of the primary reflection:", F7.2, /, )L"
      R"L(" absorption factor    of the primary reflection:", F7.2, /, )L"
      R"L(" FWHM (theta-scan)    of the primary reflection:", F7.3, /, )L"
      R"L(" Darwin-width         of the monochromator     :", F7.5, /, /, /, )L"
      R"L(" Multiple diffraction-events with intensity greater than", F10.4, /, /, )L") +
      event_heading_layout() + ", /");
  const PrimaryPass& pp = pass.primary_pass;
  // std::tan needs thmono in radians; the product is an angle in radians and is turned into
  // degrees for printing. With darwin = 0.0001 and tan(thmono) = 0.2 it is 0.00002 rad, printed as
  // 0.00115 degrees.
  const float darwin_width = kDegreesPerRadianF * ctx.beam.darwin * std::tan(ctx.beam.thmono);
  // phirad and omega_range are held in radians and converted here, while theta_deg and the psi
  // limits go out as they are.
  textio::write(out, primary,
                {pp.theta_deg, ctx.primary.dprim, ctx.primary.f, pp.Icalc, ctx.measured.pmeas,
                 ctx.measured.pmeaserr, ctx.scan.psi1, ctx.scan.psi2, pass.phirad * kDegreesPerRadianF, pp.Lp,
                 pp.Ap, pp.omega_range * kDegreesPerRadianF, darwin_width, ctx.scan.drumin});
}

// Layout and values come from two separate functions, event_line_layout() and event_line_values(),
// which must agree in number, order and kind of the columns.
void write_event_line(const EventRecord& r, textio::OutputUnit& out) {
  static const Layout line(event_line_layout());
  const std::vector<textio::Value> values = event_line_values(r);
  textio::write(out, line, values);
}

void write_event_counts(const PassSummary& ps, textio::OutputUnit& out) {
  // The delimiter L in the raw strings is needed: the text holds a closing parenthesis followed by
  // a quote after "Prager formula", which would end a plain raw string there. The 31X pads the
  // second label so that its colon stands below the first one.
  static const Layout counts(R"L(/, /, " Number of events in a 360 degree scan", )L"
      R"L(" (extinct/non extinct)                    :", I7, /, )L"
      R"L(" Number of operative reflections (Prager formula)", 31X, ":", I7)L");
  textio::write(out, counts, {ps.nevents, ps.prager});
}

}  // namespace

void write_pass_opening(textio::OutputUnit& out) {
  static const Layout empty_lines("/,/");
  textio::write(out, empty_lines, {});
}

// The order of the calls is the order on paper: opening, parameters, primary block with the event
// headings, event lines, counts.
void write_pass_report(const PassReportContext& ctx, const PassReport& pass, textio::OutputUnit& out) {
  write_pass_opening(out);
  write_parameter_block(ctx, pass, out);
  write_primary_block(ctx, pass, out);
  // With drumin at 0 or below no event line is written, but headings and counts still are. The
  // intensity is not compared with drumin here; a record of the list is printed if its psi lies in
  // the scan. The counts come from the summary, so they do not depend on how many lines were
  // printed.
  if (ctx.scan.drumin > 0)
    for (const EventRecord& r : pass.list.records)
      if (event_in_scan(ctx.scan, r.psi_deg)) write_event_line(r, out);
  write_event_counts(pass.summary, out);
}

void write_too_many_events(textio::OutputUnit& out) {
  static const Layout too_many(R"(" the number of output lines is to large", /, )"
                               R"(" please increase drumin on the sixth input line")");
  // Uses the same opening as a full report, so the message stands where the parameter block would
  // have begun.
  write_pass_opening(out);
  textio::write(out, too_many, {});
}

void write_run_stopped(textio::OutputUnit& out) {
  static const Layout stopped(R"(/, " the run was stopped on request; no calculated scan and no page were written")");
  textio::write(out, stopped, {});
}

// The condition is tested by the caller; this only prints it. It is met when half of eta + divers
// exceeds 90 degrees minus theta: at theta = 80 degrees, cos(theta) is 0.1736 and the half sum may
// reach 10 degrees.
void write_broadening_undefined(textio::OutputUnit& out) {
  static const Layout message(
      R"(/, /, " The psi broadening cannot be calculated:", /, )"
      R"(" sin((eta+divers)/2) is greater than cos(theta) of the primary reflection,", /, )"
      R"(" please reduce eta or divers on the fifth input line")");
  textio::write(out, message, {});
}

}  // namespace korva
