// A small cubic crystal of point atoms, set up directly in the run state for the engine tests.
#pragma once
#include <cmath>

#include "crystal/extinction.h"
#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "run/intensity_data.h"

namespace korva::testing {

// Cubic cell of edge a with point atoms of constant scattering factor 10 (no dispersion)
// at the given positions, primary (h, k, l), explicit tube wavelengths 1.5 / 1.504 Angstrom.
inline intensity_data cubic_crystal(float a, std::initializer_list<std::array<float, 3>> atoms,
                                    int h, int k, int l) {
  intensity_data d;
  d.a = d.b = d.c = a;
  d.alpha = d.beta = d.gamma = 90;
  d.radtype = "dl";
  d.radkind = 0;
  d.alam1 = 1.5f; d.dlam1 = 0.0003f; d.flam1 = 1.0f;
  d.alam2 = 1.504f; d.dlam2 = 0.0004f; d.flam2 = 0.5f;
  d.cos2thm = 1.0f; d.tubeconst = 1.0f; d.I0 = 2.0e9f; d.pol = 0;
  d.lam = d.alam1; d.dlam = d.dlam1; d.wgt = d.flam1;
  d.diverp = 0.01f; d.divers = 0.01f; d.eta = 0.01f;
  d.rkugel = 100 * 1.0e-4f; d.radius = 1.0f;
  d.tblock = 4.0f / 3.0f * d.radius * 1.0e-4f;
  d.psia = -180; d.psie = 180; d.zsw1 = 10; d.zsw = 10; d.nnn = 0;
  d.drumin = 1.0f; d.dru001 = 0.01f;
  d.nr = 231; d.ns = 1; d.ic = 2; d.nf = 1;
  d.symr[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  d.symt[0] = {0, 0, 0};
  d.na = static_cast<int>(atoms.size());
  for (const auto& x : atoms) {
    d.xa.push_back(x);
    d.bt.push_back({0, 0, 0, 0, 0, 0});
    d.fnr.push_back(1);  // first scattering-factor table
    d.afact.push_back(1);
  }
  d.atn = {"X   "};
  std::array<float, kFormCoefficients> ff{};
  ff[8] = 10.0f;   // constant scattering factor
  ff[13] = 10.0f;  // Gaussian form up to s = 10
  d.formfa = {ff};
  d.fjs = {0}; d.fj2s = {0}; d.anz = {static_cast<float>(d.na)}; d.nor = {1};
  d.h = h; d.k = k; d.l = l;
  cell_metric(d);
  primary_metric(d);
  prepare_structure_factor(d);
  chuk1(d);
  float fabs = 0, phase = 0;
  fcalc1(d, h, k, l, d.stlprim, fabs, phase);
  d.f = fabs; d.phirad = phase;
  d.relam = d.alam1 * 2.817938f * 1000 / d.vol;
  d.mu = 10.0f;
  d.muer = d.mu * d.rkugel;
  d.xsect = 3.1415927f * d.rkugel * d.rkugel;
  d.ipsi1 = 0; d.ipsi2 = 0;
  return d;
}

// Sizes the calculated scan for psia..psie at zsw steps per degree.
inline void size_scan(intensity_data& d) {
  d.zsw = std::fabs(d.zsw1);
  d.nstep = static_cast<std::int32_t>(std::lround((d.psie - d.psia) * d.zsw));
  d.aint.assign(static_cast<std::size_t>(d.nstep) + 1, 0.0f);
  d.aintm.assign(static_cast<std::size_t>(d.nstep) + 1, 1.0e20f);
}

}  // namespace korva::testing
