// Structure factor |F| and phase of a reflection, and the atomic parameter block.
#include "crystal/structure_factor.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "textio/write.h"

namespace korva {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kSMax = 6.0f;  // 1/Angstrom, end of the scattering-factor fits

const textio::Layout& alloc_failed_layout() {
  static const textio::Layout layout(
      R"(/, /, " Dynamical array allocation failed", /, " Number of atoms is to large", /,)"
      R"( " Please contact the author of KORVA-xx!")");
  return layout;
}

// Sizes the work arrays; false when memory cannot be had.
bool size_work_space(intensity_data& d) {
  const auto na = static_cast<std::size_t>(d.na > 0 ? d.na : 0);
  const auto nf = static_cast<std::size_t>(d.nf > 0 ? d.nf : 0);
  try {
    d.fc_a.resize(na);
    d.fc_b.resize(na);
    d.fc_f.resize(nf);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// f0(s) + f' of table jf: Gaussian fit up to s_lim, high-angle fit beyond; never negative.
double table_factor(const intensity_data& d, int jf, double s) {
  const auto& c = d.formfa[jf];
  double f;
  if (s <= c[13]) {
    const double s2 = s * s;
    f = c[0] * std::exp(-c[1] * s2) + c[2] * std::exp(-c[3] * s2) + c[4] * std::exp(-c[5] * s2) +
        c[6] * std::exp(-c[7] * s2) + c[8];
  } else {
    f = std::exp(c[9] + c[10] * s + 0.1 * c[11] * s * s + 0.01 * c[12] * s * s * s);
  }
  f += d.fjs[jf];
  return f < 0 ? 0.0 : f;
}

// Index of the reflection transformed by operator n: row vector (h, k, l) times column i,
// truncated toward zero.
int transformed_index(const intensity_data& d, int n, int i, int h, int k, int l) {
  const auto& s = d.symr[n];
  const float v = static_cast<float>(h) * s[0][i] + static_cast<float>(k) * s[1][i] +
                  static_cast<float>(l) * s[2][i];
  return static_cast<int>(v);
}

// Adds T cos(phi) and T sin(phi) of every atom under one operator to the work arrays.
void add_operator(intensity_data& d, int n, int h, int k, int l) {
  const auto& t = d.symt[n];
  const double shift = static_cast<double>(h) * t[0] + static_cast<double>(k) * t[1] +
                       static_cast<double>(l) * t[2];
  const int h1 = transformed_index(d, n, 0, h, k, l);
  const int k1 = transformed_index(d, n, 1, h, k, l);
  const int l1 = transformed_index(d, n, 2, h, k, l);
  const double hh = double(h1) * h1, kk = double(k1) * k1, ll = double(l1) * l1;
  const double hk = 2.0 * h1 * k1, hl = 2.0 * h1 * l1, kl = 2.0 * k1 * l1;
  for (int j = 0; j < d.na; ++j) {
    const auto& x = d.xa[j];
    const auto& b = d.bt[j];
    const double phi = kTwoPi * (h1 * double(x[0]) + k1 * double(x[1]) + l1 * double(x[2]) + shift);
    const double arg = b[0] * hh + b[1] * kk + b[2] * ll + b[3] * hk + b[4] * hl + b[5] * kl;
    const double temp = arg == 0.0 ? 1.0 : std::exp(-arg);
    d.fc_a[j] += temp * std::cos(phi);
    d.fc_b[j] += temp * std::sin(phi);
  }
}

// Phase (radians) of Re + i Im by the program's convention.
float phase_of(double re, double im) {
  if (re != 0.0 && im != 0.0) {
    double p = std::atan2(im, re);
    if (p < -0.001) p += 6.2831855;
    return static_cast<float>(p);
  }
  if (im == 0.0) return re < 0.0 ? 3.1415927f : 0.0f;
  return im > 0.0 ? 1.5707963f : -1.5707963f;
}

}  // namespace

void prepare_structure_factor(intensity_data& d) {
  if (!size_work_space(d)) d.ierr = 1;
}

bool prepare_structure_factor(intensity_data& d, textio::OutputUnit& out) {
  if (size_work_space(d)) return true;
  textio::write(out, alloc_failed_layout(), {});
  d.ierr = 1;
  return false;
}

void fcalc1(intensity_data& d, int h, int k, int l, float s, float& fabs, float& phase) {
  if (d.fc_a.size() != static_cast<std::size_t>(d.na) ||
      d.fc_f.size() != static_cast<std::size_t>(d.nf)) {
    if (!size_work_space(d)) {
      d.ierr = 1;
      return;
    }
  }
  if (s > kSMax) {
    fabs = 0;
    phase = 0;
    return;
  }
  std::fill(d.fc_a.begin(), d.fc_a.end(), 0.0);
  std::fill(d.fc_b.begin(), d.fc_b.end(), 0.0);
  for (int n = 0; n < d.ns; ++n) add_operator(d, n, h, k, l);
  const bool centric = d.ic == 1;
  if (centric)
    for (double& a : d.fc_a) a *= 2.0;
  for (int jf = 0; jf < d.nf; ++jf) d.fc_f[jf] = table_factor(d, jf, s);

  double re = 0, im = 0;
  for (int j = 0; j < d.na; ++j) {
    const int jf = static_cast<int>(d.fnr[j]) - 1;
    const double w = d.afact[j];
    const double f = d.fc_f[jf], f2 = d.fj2s[jf];
    const double a = d.fc_a[j];
    if (centric) {
      re += f * a * w;
      im += f2 * a * w;
    } else {
      const double b = d.fc_b[j];
      re += (f * a - f2 * b) * w;
      im += (f2 * a + f * b) * w;
    }
  }
  fabs = static_cast<float>(std::sqrt(re * re + im * im));
  d.fimag = static_cast<float>(im);
  phase = phase_of(re, im);
}

void write_atom_block(const intensity_data& d, textio::OutputUnit& out) {
  static const textio::Layout head(R"(/, " Atomic position and temperature parameters:")");
  static const textio::Layout atom(
      R"(/, 1X, A4, F9.6, 2X, 3F10.6, /, " beta:", 6F10.6, /, " u   :", 6F10.6)");
  constexpr float kU = 0.0506606f;  // 1/(2 pi^2)
  textio::write(out, head, {});
  const float as[3] = {d.astar, d.bstar, d.cstar};
  const int pairs[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  for (int j = 0; j < d.na; ++j) {
    const int jf = static_cast<int>(d.fnr[j]) - 1;
    const std::string name =
        jf >= 0 && jf < static_cast<int>(d.atn.size()) ? d.atn[jf] : blanks(4);
    const auto& b = d.bt[j];
    float u[6];
    for (int i = 0; i < 6; ++i) u[i] = b[i] * kU / (as[pairs[i][0]] * as[pairs[i][1]]);
    textio::write(out, atom,
                  {name, d.afact[j], d.xa[j][0], d.xa[j][1], d.xa[j][2], b[0], b[1], b[2], b[3],
                   b[4], b[5], u[0], u[1], u[2], u[3], u[4], u[5]});
  }
}

}  // namespace korva
