// Structure factors over many energies: per scattering table a geometric sum of each reflection,
// computed once, times f0 + f'(E) + i f''(E) at every energy.
#include "engine/reflection_sums.h"

#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

// Gives each distinct reflection a fixed index and stores its geometric sums and f0 values there
// once, so that a further energy costs one loop over the scattering tables. add computes and
// stores these parts; at combines them with the f' and f'' passed in, and needs an index that add
// has returned.
constexpr float kSMax = 6.0f;  // 1/Angstrom, end of the scattering-factor fits

bool index_in_range(int v) { return v >= -kMaxReflectionIndex && v <= kMaxReflectionIndex; }

// Adding 2^20 makes each index a non-negative 21-bit field, so indices from -1048576 to 1048575
// give distinct keys.
std::uint64_t key_of(int h, int k, int l) {
  auto field = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
  return (field(h) << 42) | (field(k) << 21) | field(l);
}

}  // namespace

ReflectionSums::ReflectionSums(const Symmetry& symmetry, const AtomSites& atoms, const ScatteringTables& tables,
                               IndexBounds bounds)
    : tables_(tables), calculator_(symmetry, atoms, tables), nt_(tables.count()) {
  calculator_.refresh(bounds);
}

int ReflectionSums::add(int h, int k, int l, float stl) {
  const auto [it, inserted] = index_.try_emplace(key_of(h, k, l), static_cast<int>(stl_.size()));
  if (!inserted) return it->second;
  const bool absent = stl > kSMax || !index_in_range(h) || !index_in_range(k) || !index_in_range(l);
  stl_.push_back(stl);
  absent_.push_back(absent ? 1 : 0);
  if (absent) {
    // An absent reflection still takes nt_ zeros, because at finds its row at offset i nt_.
    sums_.resize(sums_.size() + nt_);
    f0_.resize(f0_.size() + nt_);
  } else {
    const auto g = calculator_.table_sums(h, k, l, stl);
    sums_.insert(sums_.end(), g.begin(), g.end());
    for (int t = 0; t < nt_; ++t) f0_.push_back(table_factor(tables_.formfa[t], 0.0, stl));
  }
  return it->second;
}

StructureFactor ReflectionSums::at(int i, std::span<const float> fp, std::span<const float> fpp) const {
  StructureFactor F;
  if (absent_[i]) return F;
  double re = 0, im = 0;
  const std::size_t base = static_cast<std::size_t>(i) * nt_;
  for (int t = 0; t < nt_; ++t) {
    double f = f0_[base + t] + fp[t];
    if (f < 0) f = 0;
    const std::complex<double> g = sums_[base + t];
    // Complex product (f + i f'') G: f = 2, f'' = 1 and G = 3 + 4i add 2 + 11i.
    re += f * g.real() - fpp[t] * g.imag();
    im += fpp[t] * g.real() + f * g.imag();
  }
  F.modulus = static_cast<float>(std::sqrt(re * re + im * im));
  F.imaginary = static_cast<float>(im);
  F.phase = structure_factor_phase(re, im);
  return F;
}

}  // namespace korva
