// The atom list of the crystal: table number, multiplier, position and temperature factors.
#pragma once
#include <array>
#include <vector>

namespace korva {

// Parallel arrays, one entry per atom; the centring expansion appends its copies.
struct AtomSites {
  std::vector<float> fnr;                   // 1-based number of the scattering table (whole)
  std::vector<float> afact;                 // multiplier (site occupation)
  std::vector<std::array<float, 3>> xa;     // fractional x, y, z
  std::vector<std::array<float, 6>> bt;     // beta11, beta22, beta33, beta12, beta13, beta23

  int count() const { return static_cast<int>(fnr.size()); }
  // Sizes for n atoms with room for the centring copies (four times n).
  void resize_for(std::size_t n);
};

inline void AtomSites::resize_for(std::size_t n) {
  fnr.reserve(4 * n);
  afact.reserve(4 * n);
  xa.reserve(4 * n);
  bt.reserve(4 * n);
  fnr.assign(n, 0.0f);
  afact.assign(n, 0.0f);
  xa.assign(n, {});
  bt.assign(n, {});
}

}  // namespace korva
