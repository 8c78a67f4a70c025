// Event list of a wavelength pass: the record of each strong event and their storing.
#include "engine/event_list.h"

#include <algorithm>
#include <cmath>

namespace korva {

// Flattens an event pair and its intensities into one float record whose slot numbers the
// functions below rely on: sort_by_psi orders by slot 17, and psi_lambda_row reads slots 20 to 25.
EventRecord make_record(const PrimaryPass& pp, const PassConstants& pc, const EventPair& ev,
                        const EventIntensity& ei, int direction, float psi) {
  // Ikorva and Iaufhe arrive without the block factor, whereas Isel already holds its square; Nb =
  // 3 scales both by 9 here.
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
  // Records of later passes keep the zeros from the initialiser here, so psi_lambda_row yields
  // real values only for pass 1.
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

bool store_event(const PsiScan& scan, EventList& list, float psi, float isel, const EventRecord& record) {
  return store_event_made(scan, list, psi, isel, [&record] { return record; });
}

void sort_by_psi(EventList& list) {
  // Stable, so events at equal psi keep their previous relative order.
  std::stable_sort(list.records.begin(), list.records.end(),
                   [](const EventRecord& a, const EventRecord& b) { return a[17] < b[17]; });
}

PsiLambdaRow psi_lambda_row(const EventRecord& r) { return {r[20], r[21], r[22], r[23], r[24], r[25]}; }

}  // namespace korva
