// The psi-energy map of a model: the events of the primary reflection over psi and energy.
#pragma once
#include "api/model.h"
#include "run/energy_map_run.h"

namespace korva::api {

// What to map (energies, psi window, threshold, threads) and which files to write; the deck
// fields are taken from the model.
using MapOptions = korva::MapRequest;
// The map as data (energies, event curves with psi, gain, loss, width per energy), the free
// psi intervals, the strong events and the absorption edges in range; ok false with the error.
using EnergyMap = korva::MapResult;

// The map of the model's deck; f', f'' and absorption come from xraylib at every energy.
EnergyMap energy_map(const Model& model, MapOptions options);

}  // namespace korva::api
