// The azimuth of a model: reading and rewriting the words of its primary-reflection line.
#include "api/model.h"

#include "engine/azimuth_frame.h"
#include "engine/psi_geometry.h"
#include "run/azimuth_words.h"
#include "run/deck_model.h"
#include "run/run_state.h"
#include "textio/read.h"

namespace korva::api {

namespace {

// Reads the azimuth choice kept in the deck's run state and changes it by rewriting one deck line.
// Both setters refuse a deck that did not read, form a complete choice, turn it into
// primary-reflection text and pass that to with_item, which gives the new model.
Model::Azimuth azimuth_of(const AzimuthChoice& c) { return {c.reference, c.sense, c.offset}; }

// The primary-reflection line with the words of `choice` in place of its own.
std::string primary_line(const Model& m, const AzimuthChoice& choice) {
  const DeckModel& deck = m.deck();
  // The item's end serves as a 1-based line number, with 0 for no such item, hence the end - 1
  // below.
  const std::int32_t end = deck.trail.item_end(10);
  if (end == 0) throw ValueError("the deck has no primary-reflection line (item 10) to give the azimuth on");
  std::string line(textio::trim_right(without_azimuth_words(deck.lines[static_cast<std::size_t>(end - 1)])));
  const std::string words = azimuth_words_text(choice);
  if (!words.empty()) line += " " + words;
  return line;
}

}  // namespace

Model::Azimuth Model::azimuth() const {
  const DeckModel& deck = this->deck();
  // A deck without a run state gives the defaults instead of throwing.
  return deck.state ? azimuth_of(deck.state->azimuth) : Azimuth{};
}

Model Model::with_azimuth(std::optional<std::array<double, 3>> reference, std::optional<int> sense,
                          std::optional<double> offset) const {
  if (!ok()) throw ValueError("the deck does not read, so its azimuth cannot be set: " + problem());
  const RunState& d = *deck().state;
  AzimuthChoice c = d.azimuth;
  if (reference) c.reference = *reference;
  if (sense) c.sense = *sense;
  if (offset) c.offset = *offset;
  // The merged choice is checked, not just the new parts, since a kept part counts too.
  const std::string why = azimuth_choice_problem(c, reciprocal_metric(cell_metric(d.cell)), d.primary);
  if (!why.empty()) throw ValueError(why);
  return with_item(10, {primary_line(*this, c)});
}

Model Model::without_azimuth() const {
  if (!ok()) throw ValueError("the deck does not read, so its azimuth cannot be set: " + problem());
  return with_item(10, {primary_line(*this, AzimuthChoice{})});
}

}  // namespace korva::api
