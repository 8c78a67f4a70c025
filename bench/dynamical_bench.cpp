// Benchmarks of the dynamical model: microseconds per N-beam solution for N = 2 .. 12, and the
// silicon 2 2 2 full turn at 100 steps per degree on one core (goal: within 1 s) and on all.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "api/dynamical_run.h"
#include "api/model.h"
#include "engine/dynamical_susceptibility.h"
#include "engine/nbeam_solver.h"
#include "engine/two_beam.h"
#include "run/deck_model.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace api = korva::api;

// Times the N-beam solver alone and then the whole dynamical run, and prints the results. One
// silicon deck supplies the crystal for both: silicon_problem builds a single problem of a chosen
// size from its susceptibilities, solved repeatedly in the default and the 4N form, and the same
// model widened to a full turn goes through api::dynamical_run. The goal below is only compared
// and printed; missing it does not fail the program.
constexpr double kFullTurnGoal = 1.0;  // seconds, one core

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// N waves of the silicon crystal: 0 0 0, 2 2 2 and N - 2 others, at the primary's Bragg angle.
korva::NBeamProblem silicon_problem(korva::Susceptibilities& chi, int n) {
  korva::TwoBeamSetup plate;
  plate.hkl = {2, 2, 2};
  // In Angstrom: 2e5 is 20 micrometres, the plate named in the printed heading and given as
  // thickness_um = 20 to the full-turn runs.
  plate.thickness = 2e5;
  const korva::TwoBeamGeometry g = *korva::two_beam_geometry(chi, plate).geometry;
  korva::NBeamProblem p;
  // Wave vectors have length 1 / wavelength, without a factor of 2 pi; the vectors added to k0
  // below must follow the same convention.
  p.k = 1 / chi.wavelength();
  p.k0 = korva::incident_at(g, chi.wavelength(), 5e-6);
  // Allowed reflections whose waves do not graze the surface (the cost does not depend on
  // how near the Ewald sphere they are).
  std::vector<std::array<int, 3>> idx = {{0, 0, 0}, {2, 2, 2}};
  // The size test stands in all three loops so that the search ends as soon as n waves are found.
  // For n = 2 the list is already full and nothing is searched.
  for (int h = -4; h <= 4 && int(idx.size()) < n; ++h)
    for (int k = -4; k <= 4 && int(idx.size()) < n; ++k)
      for (int l = -4; l <= 4 && int(idx.size()) < n; ++l) {
        const korva::Vec3 v = chi.cartesian(h, k, l);
        // The component of k0 + g along the surface normal, in units of k; a magnitude under 0.05
        // means a wave running nearly parallel to the surface.
        const double gamma = (g.normal[0] * (p.k0[0] + v[0]) + g.normal[1] * (p.k0[1] + v[1]) +
                              g.normal[2] * (p.k0[2] + v[2])) / p.k;
        if ((h == 0 && k == 0 && l == 0) || (h == 2 && k == 2 && l == 2) || std::fabs(gamma) < 0.05) continue;
        // Drops reflections that are absent or nearly so, which would count towards N while hardly
        // coupling to the other waves.
        if (std::abs(chi.structure_factor(h, k, l)) < 1) continue;
        idx.push_back({h, k, l});
      }
  p.normal = g.normal;
  p.sigma_axis = g.sigma_axis;
  p.thickness = plate.thickness;
  for (const auto& i : idx) p.g.push_back(chi.cartesian(i[0], i[1], i[2]));
  // Row i, column j holds chi for the difference of the two waves' indices, row by row. With wave
  // 0 = 0 0 0 and wave 1 = 2 2 2, element N is chi(2, 2, 2), element 1 is chi(-2, -2, -2), and the
  // diagonal is chi(0, 0, 0).
  p.chi.resize(idx.size() * idx.size());
  for (std::size_t i = 0; i < idx.size(); ++i)
    for (std::size_t j = 0; j < idx.size(); ++j)
      p.chi[i * idx.size() + j] = chi.chi(idx[i][0] - idx[j][0], idx[i][1] - idx[j][1], idx[i][2] - idx[j][2]);
  return p;
}

}  // namespace

void report_dynamical_benchmarks() {
  const std::string deck = std::string(KORVA_SOURCE_DIR) + "/examples/si222ag2_noscan.inp";
  const api::Model model = api::Model::from_deck(deck);
  const korva::RunState& d = *model.deck().state;
  korva::Susceptibilities chi(d.cell, d.symmetry, d.atoms, d.tables, model.wavelength(), {});
  std::printf("\nDynamical model: one N-beam solution (2N x 2N eigenproblem and boundary conditions), 20 um plate\n");
  for (int n = 2; n <= 12; ++n) {
    const korva::NBeamProblem p = silicon_problem(chi, n);
    int count = 0;
    double sum = 0;
    const auto t0 = Clock::now();
    // Repeats for about 0.2 s, so small problems are averaged over more solutions; 1000 solutions
    // in 0.2 s print as 200 microseconds each.
    while (seconds_since(t0) < 0.2) {
      const korva::NBeamSolution s = korva::solve_nbeam(p);
      sum += s.ok() ? s.power[1] : 0;
      ++count;
    }
    std::printf("  N = %2d : %9.2f microseconds per solution (%d solutions)%s\n", n, 1e6 * seconds_since(t0) / count,
                count, korva::solve_nbeam(p).ok() ? "" : "  (NOT solved)");
    if (sum < 0) std::printf("?\n");  // keeps the solutions from being optimised away
  }
  std::printf("Dynamical model: one N-beam solution in the 4N x 4N form (grazing waves), same problems\n");
  for (int n = 2; n <= 12; ++n) {
    korva::NBeamProblem p = silicon_problem(chi, n);
    // The only change from the first table, so rows with equal N compare the two forms directly.
    p.form = korva::NBeamForm::four_n;
    int count = 0;
    double sum = 0;
    const auto t0 = Clock::now();
    while (seconds_since(t0) < 0.2) {
      const korva::NBeamSolution s = korva::solve_nbeam(p);
      sum += s.ok() ? s.power[1] : 0;
      ++count;
    }
    std::printf("  N = %2d : %9.2f microseconds per solution (%d solutions)%s\n", n, 1e6 * seconds_since(t0) / count,
                count, korva::solve_nbeam(p).ok() ? "" : "  (NOT solved)");
    if (sum < 0) std::printf("?\n");
  }
  // 360 degrees at 100 steps each make 36000 intervals of 0.01 degrees.
  const api::Model turn = model.with_psi_range(0, 360).with_steps_per_degree(100);
  // 1 is the single core that the goal applies to; 0 asks for all cores.
  for (int threads : {1, 0}) {
    api::DynamicalOptions o;
    o.threads = threads;
    o.thickness_um = 20;
    const auto t0 = Clock::now();
    const api::DynamicalResult r = api::dynamical_run(turn, o);
    // Taken before the counting and printing below, so that these stay out of the measured time.
    const double s = seconds_since(t0);
    int many = 0;
    // Each comparison adds 1 or 0, counting the steps where at least one wave joins the incident
    // and primary ones.
    for (int n : r.beam_count) many += n >= 3;
    std::printf("Silicon 2 2 2 full turn, 100 steps per degree (%zu steps, %d with three or more beams, %lld "
                "solutions), %s: %.3f s",
                r.psi.size(), many, static_cast<long long>(r.solutions), threads == 1 ? "one core" : "all cores", s);
    if (threads == 1) std::printf("   (goal: within %.0f s: %s)", kFullTurnGoal, s <= kFullTurnGoal ? "met" : "NOT met");
    std::printf("\n");
  }
  {
    api::DynamicalOptions o;
    o.threads = 0;
    o.thickness_um = 20;
    // Each psi step now scans 60 intervals of 1 microradian, so this run is timed on all cores
    // only and has no goal.
    o.rocking = api::AngleRange{-20, 40, 1};
    const auto t0 = Clock::now();
    const api::DynamicalResult r = api::dynamical_run(turn, o);
    std::printf("  the same rocked over -20:40:1 microradians (%lld solutions), all cores: %.3f s\n",
                static_cast<long long>(r.solutions), seconds_since(t0));
  }
  std::fflush(stdout);
}
