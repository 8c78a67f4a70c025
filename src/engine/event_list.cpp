// Event list of a wavelength pass: the record of each strong event and their storing.
#include "engine/event_list.h"

#include <algorithm>
#include <cmath>

namespace korva {

// Bragg angles are copied from ev as they stand. event_intensity_above keeps the ones it computes
// to itself, so a pair still holding not-a-number angles would pass them into the record.
EventRecord make_record(const PrimaryPass& pp, const PassConstants& pc, const EventPair& ev,
                        const EventIntensity& ei, int direction, float psi) {
  const float nb2 = pp.Nb * pp.Nb;
  EventRecord r;
  r.secondary = {ev.hs, ev.ks, ev.ls};
  r.F_secondary = ev.Fs;
  r.theta_secondary_rad = ev.theta_s;
  r.phase_secondary_rad = ev.phis;
  r.coupling = {ev.hc, ev.kc, ev.lc};
  r.F_coupling = ev.Fc;
  r.theta_coupling_rad = ev.theta_c;
  r.phase_coupling_rad = ev.phic;
  // Ikorva and Iaufhe come without the block factor, so nb2 goes in here; Isel already contains
  // it.
  r.gain_integrated = integrated_event_intensity(nb2, ei.Ikorva);
  r.loss_integrated = integrated_event_intensity(nb2, ei.Iaufhe);
  r.polarisation = ei.p12;
  r.absorption_root = std::sqrt(ei.As * ei.Ac);
  r.direction = direction;
  r.fwhm_deg = ei.fwhm;
  r.beta_deg = ev.beta_deg;
  r.psi_deg = psi;
  if (pc.pass == 1) {
    r.azimuth_rad = static_cast<float>(ev.az);
    r.secondary_len_sq = static_cast<float>(ev.hs_len_sq);
    r.primary_len_sq = static_cast<float>(pc.s * pc.s);
    r.primary_projection = static_cast<float>(pc.s * ev.p);
    r.rho_sq = static_cast<float>(ev.rho2);
    r.extinction_code = ev.extcode;
  }
  return r;
}

// False comes only from the 601st strong event in range: nlisted then reads 601 while records
// stays at 600. Out-of-range or weak events return true.
bool store_event(const PsiScan& scan, EventList& list, float psi, float isel, const EventRecord& record) {
  return store_event_made(scan, list, psi, isel, [&record] { return record; });
}

void sort_by_psi(EventList& list) {
  // psi_deg must not be NaN, which would break the strict weak ordering stable_sort requires.
  std::stable_sort(list.records.begin(), list.records.end(),
                   [](const EventRecord& a, const EventRecord& b) { return a.psi_deg < b.psi_deg; });
}

PsiLambdaRow psi_lambda_row(const EventRecord& r) {
  // The codes 0, 2 and 3 convert to float exactly.
  return {r.azimuth_rad, r.secondary_len_sq, r.primary_len_sq, r.primary_projection, r.rho_sq,
          static_cast<float>(r.extinction_code)};
}

}  // namespace korva
