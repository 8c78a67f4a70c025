// A small cubic crystal of point atoms, set up directly in the run state for the engine tests.
#pragma once
#include <cmath>
#include <functional>
#include <memory>

#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "engine/event_intensity.h"
#include "engine/event_search.h"
#include "engine/psi_geometry.h"
#include "run/run_state.h"

namespace korva::testing {

// Cubic cell of edge a with point atoms of constant scattering factor 10 (no dispersion)
// at the given positions, primary (h, k, l), explicit tube wavelengths 1.5 / 1.504 Angstrom.
inline RunState cubic_crystal(float a, std::initializer_list<std::array<float, 3>> atoms,
                                    int h, int k, int l) {
  RunState d;
  d.cell = {a, a, a, 90, 90, 90};
  Beam& b = d.beam;
  b.radtype = "dl";
  b.radkind = 0;
  b.alam1 = 1.5f; b.dlam1 = 0.0003f; b.flam1 = 1.0f;
  b.alam2 = 1.504f; b.dlam2 = 0.0004f; b.flam2 = 0.5f;
  b.cos2thm = 1.0f; b.tubeconst = 1.0f; b.I0 = 2.0e9f; b.pol = 0;
  b.diverp = 0.01f; b.divers = 0.01f;
  Sample& s = d.sample;
  s.eta = 0.01f;
  s.rkugel_cm = 100 * 1.0e-4f; s.radius_um = 1.0f;
  s.tblock = 4.0f / 3.0f * s.radius_um * 1.0e-4f;
  PsiScan& scan = d.scan;
  scan.psia = -180; scan.psie = 180; scan.zsw1 = 10; scan.zsw = 10; scan.nnn = 0;
  scan.drumin = 1.0f; scan.dru001 = 0.01f;
  Symmetry& sym = d.symmetry;
  sym.nr = 231; sym.ns = 1; sym.ic = 2;
  sym.symr[0] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  sym.symt[0] = {0, 0, 0};
  d.nf = 1;
  d.na = static_cast<int>(atoms.size());
  for (const auto& x : atoms) {
    d.atoms.xa.push_back(x);
    d.atoms.bt.push_back({0, 0, 0, 0, 0, 0});
    d.atoms.fnr.push_back(1);  // first scattering-factor table
    d.atoms.afact.push_back(1);
  }
  ScatteringTables& t = d.tables;
  t.resize(1);
  t.atn = {"X   "};
  t.formfa[0][8] = 10.0f;   // constant scattering factor
  t.formfa[0][13] = 10.0f;  // Gaussian form up to s = 10
  t.anz = {static_cast<float>(d.na)};
  t.nor = {1};
  PrimaryReflection& p = d.primary;
  p.h = h; p.k = k; p.l = l;
  d.metric = cell_metric(d.cell);
  const double dstar = std::sqrt(reciprocal_length_sq(d.metric, h, k, l));
  p.stlprim = static_cast<float>(dstar / 2);
  p.dprim = static_cast<float>(1 / dstar);
  StructureFactorCalculator calculator(d.symmetry, d.atoms, d.tables);
  const StructureFactor F = calculator.compute(h, k, l, p.stlprim);
  p.f = F.modulus; p.phirad = F.phase;
  b.relam = b.alam1 * 2.817938f * 1000 / d.metric.vol;
  s.mu = 10.0f;
  s.muer = s.mu * s.rkugel_cm;
  s.xsect = 3.1415927f * s.rkugel_cm * s.rkugel_cm;
  scan.ipsi1 = 0; scan.ipsi2 = 0;
  return d;
}

// The structure-factor calculator of a run state (which must stay where it is).
inline StructureFactorCalculator calculator_of(const RunState& d) {
  return StructureFactorCalculator(d.symmetry, d.atoms, d.tables);
}

// The event search of one pass over the run state (PsiD 0), handing every pair to `take`.
inline long search_pass_events(const RunState& d, const PassConstants& pc, StructureFactorCache& sf,
                               const std::function<bool(const EventPair&)>& take) {
  const ReciprocalMetric g = reciprocal_metric(d.metric);
  StructureFactorCalculator calculator = calculator_of(d);
  return search_events(d.primary, reference_direction(g, d.primary), PsiFrame{0, d.beam.radkind, d.scan.psia},
                       g, pc, sf, calculator, take);
}

// The constants and the primary reflection of one wavelength pass, W included, as the engine
// sets them up before its search.
struct PassSetUp {
  PassConstants pc;
  PrimaryPass pp;
};

inline PassSetUp set_up_pass(const RunState& d, int pass) {
  PassSetUp p;
  const WavelengthPass wave = wavelength_pass(d.beam, pass);
  const std::optional<double> theta = primary_bragg_angle(d.primary, wave.lam);
  EXPECT_TRUE(theta);
  p.pc = pass_constants(d.cell, d.primary, reciprocal_metric(d.metric), wave, theta.value_or(0));
  p.pp = primary_reflection(d.beam, d.sample, d.primary, p.pc, theta.value_or(0));
  const std::optional<float> W = psi_broadening(d.sample.eta, d.beam.divers, theta.value_or(0));
  EXPECT_TRUE(W);
  p.pp.W = W.value_or(0);
  return p;
}

// Sizes the calculated scan for psia..psie at zsw steps per degree.
inline void size_scan(RunState& d) {
  d.scan.zsw = std::fabs(d.scan.zsw1);
  d.scan.nstep = static_cast<std::int32_t>(std::lround((d.scan.psie - d.scan.psia) * d.scan.zsw));
  d.aint.assign(static_cast<std::size_t>(d.scan.nstep) + 1, 0.0f);
  d.aintm.assign(static_cast<std::size_t>(d.scan.nstep) + 1, 1.0e20f);
}

}  // namespace korva::testing
