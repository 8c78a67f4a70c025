// Report blocks of a wavelength pass: parameters, primary reflection, event lines, counts.
#include "report/pass_report.h"

#include <cmath>

#include "crystal/angles.h"
#include "textio/write.h"

namespace korva {

namespace {

using textio::Layout;

// Degrees in -180..180 of a structure-factor phase (radians, up to 2 pi).
float phase_degrees(float phase) {
  float deg = phase * kDegreesPerRadianF;
  return deg > 180 ? deg - 360 : deg;
}

std::int32_t whole(float v) { return static_cast<std::int32_t>(std::lround(v)); }

void write_parameter_block(const PassReportContext& ctx, const PassReport& pass, textio::OutputUnit& out) {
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

void write_primary_block(const PassReportContext& ctx, const PassReport& pass, textio::OutputUnit& out) {
  static const Layout primary(R"L(/, /, )L"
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
      R"L(" Multiple diffraction-events with intensity greater than", F10.4, /, /, )L"
      R"L(2(3X, "H", 3X, "K", 3X, "L", 6X, "F", 5X, "phi", 2X, "THETA"), 6X, "Ikorva", 6X, "Iaufhe", )L"
      R"L(3X, "p12", 1X, " abs*", 5X, 2X, "FWHM", 4X, "BETA", 4X, " PSI", /)L");
  const PrimaryPass& pp = pass.primary_pass;
  const float darwin_width = kDegreesPerRadianF * ctx.beam.darwin * std::tan(ctx.beam.thmono);
  textio::write(out, primary,
                {pp.theta_deg, ctx.primary.dprim, ctx.primary.f, pp.Icalc, ctx.measured.pmeas,
                 ctx.measured.pmeaserr, ctx.scan.psi1, ctx.scan.psi2, pass.phirad * kDegreesPerRadianF, pp.Lp,
                 pp.Ap, pp.omega_range * kDegreesPerRadianF, darwin_width, ctx.scan.drumin});
}

void write_event_line(const EventRecord& r, textio::OutputUnit& out) {
  static const Layout line(
      "3I4, F8.2, F7.1, F7.2, 3I4, F8.2, F7.1, F7.2, F12.2, F12.2, F6.2, F6.2, A5, F6.3, F8.2, F9.3");
  const char* direction = r[14] <= 1 ? "i-o" : "o-i";
  const float deg = kDegreesPerRadianF;
  textio::write(out, line,
                {whole(r[0]), whole(r[1]), whole(r[2]), r[3], phase_degrees(r[18]), r[4] * deg,
                 whole(r[5]), whole(r[6]), whole(r[7]), r[8], phase_degrees(r[19]), r[9] * deg,
                 r[10] / r[15], r[11] / r[15], r[12], 1 / r[13], direction, r[15], r[16], r[17]});
}

void write_event_counts(const PassSummary& ps, textio::OutputUnit& out) {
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

void write_pass_report(const PassReportContext& ctx, const PassReport& pass, textio::OutputUnit& out) {
  write_pass_opening(out);
  write_parameter_block(ctx, pass, out);
  write_primary_block(ctx, pass, out);
  if (ctx.scan.drumin > 0)
    for (const EventRecord& r : pass.list.records)
      if (ctx.scan.psia <= r[17] && r[17] <= ctx.scan.psie) write_event_line(r, out);
  write_event_counts(pass.summary, out);
}

void write_too_many_events(textio::OutputUnit& out) {
  static const Layout too_many(R"(" the number of output lines is to large", /, )"
                               R"(" please increase drumin on the sixth input line")");
  write_pass_opening(out);
  textio::write(out, too_many, {});
}

void write_run_stopped(textio::OutputUnit& out) {
  static const Layout stopped(R"(/, " the run was stopped on request; no calculated scan and no page were written")");
  textio::write(out, stopped, {});
}

void write_broadening_undefined(textio::OutputUnit& out) {
  static const Layout message(
      R"(/, /, " The psi broadening cannot be calculated:", /, )"
      R"(" sin((eta+divers)/2) is greater than cos(theta) of the primary reflection,", /, )"
      R"(" please reduce eta or divers on the fifth input line")");
  textio::write(out, message, {});
}

}  // namespace korva
