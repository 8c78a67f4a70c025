// The psi-energy map of a model: the events of the primary reflection over psi and energy.
#include "api/energy_map.h"

namespace korva::api {

EnergyMap energy_map(const Model& model, MapOptions options) {
  options.deck_text = model.text();
  options.deck_directory = model.folder();
  return energy_map_run(options);
}

}  // namespace korva::api
