// A run state read from a deck and set up as the run driver sets it up before the passes.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "../run/run_fixture.h"
#include "crystal/absorption.h"
#include "crystal/scattering.h"
#include "crystal/structure_factor.h"
#include "engine_fixture.h"
#include "run/deck.h"
#include "run/korva.h"
#include "run/radiation.h"

namespace korva::testing {

struct DeckState {
  RunState d;
  std::unique_ptr<StructureFactorCalculator> calculator;  // of d's crystal
};

// mu and mu R as the run driver sets them: from the cell content, or from Im F(000) where
// every table has dispersion.
inline void set_absorption(RunState& d, StructureFactorCalculator& calculator) {
  Sample& s = d.sample;
  s.mu = linear_absorption(d.tables, d.beam.alam1, d.metric.vol).mu;
  if (!dispersion_absent(d.tables))
    s.mu = dispersion_absorption(d.beam.relam, calculator.compute(0, 0, 0, 0.0f).imaginary);
  s.muer = s.mu * s.rkugel_cm;
}

// Deck items 1 to 12, the scan arrays, the primary reflection and the absorption; null (after
// a test failure with the report) when the deck does not get that far.
inline std::unique_ptr<DeckState> set_up_deck(const std::string& deck, const std::filesystem::path& dir) {
  auto s = std::make_unique<DeckState>();
  RunState& d = s->d;
  (void)dir;
  textio::StringOutput out;
  DeckSource source(deck);
  DeckTrail trail;
  bool ok = read_deck_items_1_to_10(d, source, trail) && read_deck_items_11_12(d, source, trail);
  out.put(trail.text());
  if (ok) {
    size_scan(d);
    s->calculator = std::make_unique<StructureFactorCalculator>(d.symmetry, d.atoms, d.tables);
    ok = primary_setup(d, *s->calculator, out);
  }
  if (!ok) {
    ADD_FAILURE() << out.text();
    return nullptr;
  }
  set_absorption(d, *s->calculator);
  return s;
}

}  // namespace korva::testing
