// One reflection's structure factor through the interface: the deck's own f', f'' give the
// engine's value on every example deck.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "api/model.h"
#include "api/structure_factor.h"
#include "crystal/lattice.h"
#include "crystal/structure_factor.h"
#include "run/deck_model.h"
#include "run/run_state.h"

namespace korva::api {
namespace {

namespace fs = std::filesystem;

// Compares the interface's complex F with the engine's modulus and phase for eight reflections of
// each .inp deck in examples. Both sides start from one Model: the engine is built on the run
// state inside it, so cell, atoms and tables are the same. A second test expects ValueError for
// requests that cannot be answered.
TEST(StructureFactor, DeckDispersionGivesTheEnginesValueOnEveryExampleDeck) {
  int decks = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(KORVA_SOURCE_DIR) / "examples")) {
    if (entry.path().extension() != ".inp") continue;
    const Model model = Model::from_deck(entry.path().string());
    const RunState& state = *model.deck().state;
    StructureFactorCalculator engine(state.symmetry, state.atoms, state.tables);
    const CellMetric metric = cell_metric(state.cell);
    for (const std::array<int, 3> hkl : {std::array<int, 3>{1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, 1}, {4, 4, 4},
                                          {-1, 3, 5}, {8, 8, 2}, {0, 0, 12}}) {
      StructureFactorRequest r;
      r.hkl = hkl;
      r.source = DispersionSource::Deck;
      const StructureFactorValue ours = structure_factor(model, r);
      // sin(theta)/lambda is 1/(2d), half the reciprocal vector's length: a cubic cell of 5.43
      // gives 0.319 / 2 = 0.1595 for 1 1 1.
      const float stl = static_cast<float>(std::sqrt(reciprocal_length_sq(metric, hkl[0], hkl[1], hkl[2])) / 2);
      const StructureFactor theirs = engine.compute(hkl[0], hkl[1], hkl[2], stl);
      SCOPED_TRACE(entry.path().filename().string() + " " + std::to_string(hkl[0]) + " " + std::to_string(hkl[1]) +
                   " " + std::to_string(hkl[2]));
      EXPECT_NEAR(std::abs(ours.F), theirs.modulus, 1e-5 * theirs.modulus + 1e-4);
      // Near zero modulus the phase is only rounding noise, so it is not compared there.
      if (theirs.modulus > 0.01) {
        // Phases of 3.14159 and -3.14159 are 6.28318 apart but nearly equal; remainder folds that
        // to about -0.000005.
        const double d_phase = std::remainder(std::arg(ours.F) - theirs.phase, 2 * M_PI);
        EXPECT_NEAR(d_phase, 0.0, 1e-4);
      }
    }
    ++decks;
  }
  // Without this count an empty directory would pass, as the loop would check nothing.
  EXPECT_GE(decks, 10);
}

TEST(StructureFactor, RequestsThatCannotBeMetSayWhy) {
  const Model model = Model::from_deck((fs::path(KORVA_SOURCE_DIR) / "examples" / "yig.inp").string());
  StructureFactorRequest no_energy;
  no_energy.hkl = {4, 4, 4};
  EXPECT_THROW(structure_factor(model, no_energy), ValueError);
  StructureFactorRequest bad_index;
  // One past the limit; source None leaves the index as the thing to refuse.
  bad_index.hkl = {kMaxReflectionIndex + 1, 0, 0};
  bad_index.source = DispersionSource::None;
  EXPECT_THROW(structure_factor(model, bad_index), ValueError);
  StructureFactorRequest absent;
  absent.hkl = {4, 4, 4};
  absent.source = DispersionSource::None;
  absent.given["Si"] = {1.0, 1.0};
  EXPECT_THROW(structure_factor(model, absent), ValueError);
}

}  // namespace
}  // namespace korva::api
