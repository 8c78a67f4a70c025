// The listed events of a simulation as a CSV file: one column per column of the event table.
#pragma once
#include <string>
#include <vector>

#include "api/simulation.h"

namespace korva::api {

// The CSV text: a header line of the column names (an index triple as name_h, name_k,
// name_l), one line per listed event of every pass; numbers in the shortest text that reads
// back the same value (a value held in single precision: the same float), in_scan as 1 or 0.
std::string events_csv(const Simulation& simulation);

// Writes the CSV whole (a temporary file renamed over the path). Refuses the measured scan the
// run read and any of `inputs` (the deck, the report). Throws Error when it cannot.
void write_events_csv(const Simulation& simulation, const std::string& path,
                      const std::vector<std::string>& inputs = {});

}  // namespace korva::api
