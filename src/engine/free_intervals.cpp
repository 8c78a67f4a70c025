// The answer of a psi-energy map in numbers: psi intervals free of strong events over the whole
// energy range, and the strong event curves.
#include "engine/free_intervals.h"

#include <algorithm>
#include <cmath>

namespace korva {

namespace {

// Turns an energy map into psi answers. Strong points, sweeps between neighbouring energies and
// stretches to a pair's touch point become arcs, stored in three copies a turn apart so that one
// crossing the end of the turn still meets the window at both ends. One pass over the arcs, sorted
// by start, then collects the gaps. The curve list is made separately, straight from the map's
// points.
struct Arc {
  float from, to;
};

struct Window {
  float from, to;  // degrees
};

// The arcs of one curve after the other, each run of overlapping arcs joined into one (the
// union is the same, the arcs to sort far fewer), kept as arcs of the window's turn.
class Arcs {
public:
  explicit Arcs(const Window& w) : w_(w) {}

  // The shorter way round from a to b (degrees), widened by pad at both ends.
  void add(float a, float b, float pad) {
    float d = b - a;
    d -= 360.0f * std::round(d / 360.0f);
    const float lo = std::min(a, a + d) - pad, hi = std::max(a, a + d) + pad;
    if (open_ && lo <= run_.to && hi >= run_.from) {
      run_ = {std::min(run_.from, lo), std::max(run_.to, hi)};
      return;
    }
    close();
    run_ = {lo, hi};
    open_ = true;
  }

  void close() {
    if (!open_) return;
    for (float shift : {-360.0f, 0.0f, 360.0f})
      if (run_.to + shift >= w_.from && run_.from + shift <= w_.to)
        arcs_.push_back({run_.from + shift, run_.to + shift});
    open_ = false;
  }

  std::vector<Arc> take() {
    close();
    return std::move(arcs_);
  }

private:
  Window w_;
  std::vector<Arc> arcs_;
  Arc run_{0, 0};
  bool open_ = false;
};

// What each strong event covers: its psi widened by `clearance` half widths (FWHM / 2) at
// every energy, and the psi it sweeps to the next energy (or to where its pair is born or ends)
// widened by the larger of the two half widths.
std::vector<Arc> covered_arcs(const EnergyMap& map, float threshold, float clearance, const Window& w) {
  Arcs arcs(w);
  auto pad = [&](int i) { return std::isfinite(map.fwhm[i]) ? 0.5f * clearance * map.fwhm[i] : 0.0f; };
  for (std::size_t c = 0; c < map.curves(); ++c) {
    for (int i = map.first_point[c]; i < map.first_point[c + 1]; ++i) {
      const bool strong = map.strength[i] >= threshold;
      if (strong) arcs.add(map.psi[i], map.psi[i], pad(i));
      if (strong && map.born[i]) arcs.add(map.psi_touch[c], map.psi[i], pad(i));
      if (strong && map.dies[i]) arcs.add(map.psi[i], map.psi_touch[c], pad(i));
      const int j = i + 1;
      if (j < map.first_point[c + 1] && map.energy[j] == map.energy[i] + 1 &&
          (strong || map.strength[j] >= threshold))
        arcs.add(map.psi[i], map.psi[j], std::max(pad(i), pad(j)));
    }
    arcs.close();
  }
  return arcs.take();
}

}  // namespace

std::vector<FreeInterval> free_intervals(const EnergyMap& map, float threshold, float psi_from, float psi_to,
                                         float clearance) {
  std::vector<Arc> arcs = covered_arcs(map, threshold, clearance, {psi_from, psi_to});
  std::sort(arcs.begin(), arcs.end(), [](const Arc& a, const Arc& b) { return a.from < b.from; });
  std::vector<FreeInterval> out;
  float start = psi_from;
  bool start_border = true;
  for (const Arc& a : arcs) {
    if (a.to < psi_from || a.from > psi_to) continue;
    if (a.from > start) out.push_back({start, a.from, start_border, false});
    if (a.to >= start) {
      start = a.to;
      start_border = false;
    }
  }
  if (psi_to > start) out.push_back({start, psi_to, start_border, true});
  std::stable_sort(out.begin(), out.end(),
                   [](const FreeInterval& a, const FreeInterval& b) { return a.width() > b.width(); });
  return out;
}

std::vector<StrongCurve> strong_curves(const EnergyMap& map, float threshold, float psi_from, float psi_to) {
  std::vector<StrongCurve> out;
  const int last = static_cast<int>(map.kev.size()) - 1;
  for (std::size_t c = 0; c < map.curves(); ++c) {
    StrongCurve s;
    s.curve = static_cast<int>(c);
    bool inside = false;
    for (int i = map.first_point[c]; i < map.first_point[c + 1]; ++i) {
      // Listing needs one point both strong and inside the window, while the peak below is taken
      // over the whole curve.
      if (map.strength[i] >= threshold && map.psi[i] >= psi_from && map.psi[i] <= psi_to) inside = true;
      if (map.strength[i] > s.peak) {
        s.peak = map.strength[i];
        s.peak_is_gain = map.gain[i] > map.loss[i];
        s.peak_kev = map.kev[map.energy[i]];
      }
      if (map.energy[i] == 0) {
        s.at_first = true;
        s.psi_first = map.psi[i];
      }
      if (map.energy[i] == last) {
        s.at_last = true;
        s.psi_last = map.psi[i];
      }
    }
    if (inside) out.push_back(s);
  }
  std::stable_sort(out.begin(), out.end(), [](const StrongCurve& a, const StrongCurve& b) { return a.peak > b.peak; });
  return out;
}

}  // namespace korva
