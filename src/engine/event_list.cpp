// Event list of a wavelength pass: storing the strong events and the report blocks of the pass.
#include "engine/event_list.h"

#include <algorithm>
#include <cmath>

#include "textio/write.h"

namespace korva {

namespace {
constexpr float kDeg = 57.29578f;

using textio::Layout;
using textio::Value;

// Degrees in -180..180 of a phase from fcalc1 (radians, up to 2 pi).
float phase_degrees(float phase) {
  float deg = phase * kDeg;
  return deg > 180 ? deg - 360 : deg;
}

std::int32_t whole(float v) { return static_cast<std::int32_t>(std::lround(v)); }
}  // namespace

EventRecord make_record(const PrimaryPass& pp, const PassConstants& pc, const EventPair& ev,
                        const EventIntensity& ei, int direction, float psi) {
  const float nb2 = pp.Nb * pp.Nb;
  EventRecord r{};
  r[0] = static_cast<float>(ev.hs);
  r[1] = static_cast<float>(ev.ks);
  r[2] = static_cast<float>(ev.ls);
  r[3] = ev.Fs;
  r[4] = ev.theta_s;
  r[5] = static_cast<float>(ev.hc);
  r[6] = static_cast<float>(ev.kc);
  r[7] = static_cast<float>(ev.lc);
  r[8] = ev.Fc;
  r[9] = ev.theta_c;
  r[10] = nb2 * ei.Ikorva;
  r[11] = nb2 * ei.Iaufhe;
  r[12] = ei.p12;
  r[13] = std::sqrt(ei.As * ei.Ac);
  r[14] = static_cast<float>(direction);
  r[15] = ei.fwhm;
  r[16] = ev.BETA;
  r[17] = psi;
  r[18] = ev.phis;
  r[19] = ev.phic;
  if (pc.pass == 1) {
    r[20] = static_cast<float>(ev.az);
    r[21] = static_cast<float>(ev.hs_len_sq);
    r[22] = static_cast<float>(pc.s * pc.s);
    r[23] = static_cast<float>(pc.s * ev.p);
    r[24] = static_cast<float>(ev.rho2);
    r[25] = static_cast<float>(ev.extcode);
  }
  return r;
}

bool store_event(const intensity_data& d, EventList& list, float psi, float isel,
                 const EventRecord& record, textio::OutputUnit& out) {
  if (!(d.psia < psi + 5 && psi - 5 < d.psie)) return true;
  ++list.ninrange;
  if (!(d.drumin > 0 && isel >= d.drumin)) return true;
  ++list.nlisted;
  if (list.nlisted > kMaxListed) {
    static const Layout too_many(R"(" the number of output lines is to large", /, )"
      R"(" please increase drumin on the seventh input line")");
    textio::write(out, too_many, {});
    return false;
  }
  list.records.push_back(record);
  return true;
}

namespace {

void write_parameter_block(const intensity_data& d, const PassSummary& ps, textio::OutputUnit& out) {
  static const Layout parameters(R"L(/, /, 20X, "*** Multiple diffraction events ***", /, /, )L"
      R"L("           calculated for the primary reflection:", 3I3, /, /, )L"
      R"L(" wavelength        :", F8.5, /, " deltalambda/lambda:", F8.5, /, /, )L"
      R"L(" divergence of the primary beam", /, )L"
      R"L(" parallel to the scattering plane of the primary reflection:", F6.4, /, )L"
      R"L(" normal   to the scattering plane of the primary reflection:", F6.4, /, /, )L"
      R"L(" mosaic spread (degrees)  :", F7.3, /, " mosaic block radius (mue):", F7.2, /, )L"
      R"L(" Maximum possible h, k, l  :", 3I5, /, " Reference direction       :", 3F5.1, 3X, /, )L"
      R"L(" Psi=0 difference between diffractometer and ", "reference direction: PsiD =", F8.2)L");
  textio::write(out, parameters,
                {d.h, d.k, d.l, d.lam, d.dlam, d.diverp, d.divers, d.eta, d.radius, ps.hmax, ps.kmax,
                 ps.lmax, d.refx, d.refy, d.refz, d.psid});
}

void write_primary_block(const intensity_data& d, const PrimaryPass& pp, textio::OutputUnit& out) {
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
  const float darwin_width = kDeg * d.darwin * std::tan(d.thmono);
  textio::write(out, primary,
                {pp.theta_deg, d.dprim, d.f, pp.Icalc, d.pmeas, d.pmeaserr, d.psi1, d.psi2,
                 d.phirad * kDeg, pp.Lp, pp.Ap, pp.omega_range * kDeg, darwin_width, d.drumin});
}

void write_event_line(const intensity_data& d, const EventRecord& r, textio::OutputUnit& out) {
  static const Layout line(
      "3I4, F8.2, F7.1, F7.2, 3I4, F8.2, F7.1, F7.2, F12.2, F12.2, F6.2, F6.2, A5, F6.3, F8.2, F9.3");
  (void)d;
  const char* direction = r[14] <= 1 ? "i-o" : "o-i";
  textio::write(out, line,
                {whole(r[0]), whole(r[1]), whole(r[2]), r[3], phase_degrees(r[18]), r[4] * kDeg,
                 whole(r[5]), whole(r[6]), whole(r[7]), r[8], phase_degrees(r[19]), r[9] * kDeg,
                 r[10] / r[15], r[11] / r[15], r[12], 1 / r[13], direction, r[15], r[16], r[17]});
}

void write_event_counts(const PassSummary& ps, textio::OutputUnit& out) {
  static const Layout counts(R"L(/, /, " Number of events in a 360 degree scan", )L"
      R"L(" (extinct/non extinct)                    :", I7, /, )L"
      R"L(" Number of operative reflections (Prager formula)", 31X, ":", I7)L");
  textio::write(out, counts, {ps.nevents, ps.prager});
}

}  // namespace

void write_pass_report(intensity_data& d, const PassSummary& ps, const PrimaryPass& pp,
                       EventList& list, textio::OutputUnit& out) {
  if (d.radkind == 0) {  // the K-alpha1 and K-alpha2 shares of the measured intensity
    const float share = ps.pass == 1 ? 2.0f / 3.0f : 0.5f;
    d.pmeas *= share;
    d.pmeaserr *= share;
  }
  write_parameter_block(d, ps, out);
  write_primary_block(d, pp, out);
  if (d.drumin > 0) {
    // Stable: records of equal psi keep the order in which the search stored them.
    std::stable_sort(list.records.begin(), list.records.end(),
                     [](const EventRecord& a, const EventRecord& b) { return a[17] < b[17]; });
    for (const EventRecord& r : list.records) {
      if (ps.pass == 1) d.psilam.push_back({r[20], r[21], r[22], r[23], r[24], r[25]});
      if (d.psia <= r[17] && r[17] <= d.psie) write_event_line(d, r, out);
    }
  }
  if (ps.pass == 1) {
    d.ninrange1 = list.ninrange;
    d.nlisted1 = list.nlisted;
  }
  write_event_counts(ps, out);
}

}  // namespace korva
