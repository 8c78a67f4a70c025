// Structure factors over many energies: per scattering table a geometric sum of each reflection,
// computed once, times f0 + f'(E) + i f''(E) at every energy.
#include "engine/reflection_sums.h"

#include <cmath>

#include "crystal/angles.h"

namespace korva {

namespace {

constexpr float kSMax = 6.0f;  // 1/Angstrom, end of the scattering-factor fits

// f0(s) of table jf: Gaussian fit up to s_lim (inclusive), high-angle fit beyond.
double form_factor(const std::array<float, kFormCoefficients>& c, double s) {
  if (s <= c[13]) {
    const double s2 = s * s;
    return c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) +
           c[6] * std::exp(-c[7] * s2) + c[8];
  }
  return std::exp(c[9] + c[10] * s + 0.1 * c[11] * s * s + 0.01 * c[12] * s * s * s);
}

// Phase (radians) of Re + i Im as the structure factor reports it: 0..2 pi, axes exact.
float reported_phase(double re, double im) {
  if (re != 0.0 && im != 0.0) {
    double p = std::atan2(im, re);
    if (p < -0.001) p += kTwoPiRounded;
    return static_cast<float>(p);
  }
  if (im == 0.0) return re < 0.0 ? kPiF : 0.0f;
  return im > 0.0 ? kHalfPiF : -kHalfPiF;
}

bool index_in_range(int v) { return v >= -kMaxReflectionIndex && v <= kMaxReflectionIndex; }

std::uint64_t key_of(int h, int k, int l) {
  auto field = [](int v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1fffff; };
  return (field(h) << 42) | (field(k) << 21) | field(l);
}

}  // namespace

std::vector<std::complex<double>> table_geometric_sums(const Symmetry& symmetry, const AtomSites& atoms,
                                                       int ntables, int h, int k, int l) {
  const int na = atoms.count();
  std::vector<double> a(na, 0.0), b(na, 0.0);
  for (int n = 0; n < symmetry.ns; ++n) {
    const auto& s = symmetry.symr[n];
    const auto& t = symmetry.symt[n];
    auto transformed = [&](int i) {
      const float v = static_cast<float>(h) * s[0][i] + static_cast<float>(k) * s[1][i] +
                      static_cast<float>(l) * s[2][i];
      return static_cast<int>(v);
    };
    const double shift = static_cast<double>(h) * t[0] + static_cast<double>(k) * t[1] +
                         static_cast<double>(l) * t[2];
    const int h1 = transformed(0), k1 = transformed(1), l1 = transformed(2);
    const double hh = double(h1) * h1, kk = double(k1) * k1, ll = double(l1) * l1;
    const double hk = 2.0 * h1 * k1, hl = 2.0 * h1 * l1, kl = 2.0 * k1 * l1;
    for (int j = 0; j < na; ++j) {
      const auto& x = atoms.xa[j];
      const auto& bt = atoms.bt[j];
      const double phi = kTwoPi * (h1 * double(x[0]) + k1 * double(x[1]) + l1 * double(x[2]) + shift);
      const double arg = bt[0] * hh + bt[1] * kk + bt[2] * ll + bt[3] * hk + bt[4] * hl + bt[5] * kl;
      const double temp = arg == 0.0 ? 1.0 : std::exp(-arg);
      a[j] += temp * std::cos(phi);
      b[j] += temp * std::sin(phi);
    }
  }
  const bool centric = symmetry.ic == 1;
  std::vector<std::complex<double>> g(ntables);
  for (int j = 0; j < na; ++j) {
    const int jf = static_cast<int>(atoms.fnr[j]) - 1;
    if (jf < 0 || jf >= ntables) continue;
    const double w = atoms.afact[j];
    g[jf] += centric ? std::complex<double>(2.0 * a[j] * w, 0.0) : std::complex<double>(a[j] * w, b[j] * w);
  }
  return g;
}

ReflectionSums::ReflectionSums(const Symmetry& symmetry, const AtomSites& atoms, const ScatteringTables& tables)
    : symmetry_(symmetry), atoms_(atoms), tables_(tables), nt_(tables.count()) {}

int ReflectionSums::add(int h, int k, int l, float stl) {
  const auto [it, inserted] = index_.try_emplace(key_of(h, k, l), static_cast<int>(stl_.size()));
  if (!inserted) return it->second;
  const bool absent = stl > kSMax || !index_in_range(h) || !index_in_range(k) || !index_in_range(l);
  stl_.push_back(stl);
  absent_.push_back(absent ? 1 : 0);
  if (absent) {
    sums_.resize(sums_.size() + nt_);
    f0_.resize(f0_.size() + nt_);
  } else {
    const auto g = table_geometric_sums(symmetry_, atoms_, nt_, h, k, l);
    sums_.insert(sums_.end(), g.begin(), g.end());
    for (int t = 0; t < nt_; ++t) f0_.push_back(form_factor(tables_.formfa[t], stl));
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
    re += f * g.real() - fpp[t] * g.imag();
    im += fpp[t] * g.real() + f * g.imag();
  }
  F.modulus = static_cast<float>(std::sqrt(re * re + im * im));
  F.imaginary = static_cast<float>(im);
  F.phase = reported_phase(re, im);
  return F;
}

}  // namespace korva
