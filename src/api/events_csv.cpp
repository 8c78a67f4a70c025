// The listed events of a simulation as a CSV file: one column per column of the event table.
#include "api/events_csv.h"

#include "report/event_columns.h"
#include "textio/atomic_file.h"

namespace korva::api {

std::string events_csv(const Simulation& simulation) { return korva::events_csv(simulation.events); }

void write_events_csv(const Simulation& simulation, const std::string& path, const std::vector<std::string>& inputs) {
  std::vector<std::string> refused = inputs;
  if (!simulation.measured_file.empty()) {
    refused.push_back(simulation.measured_file);
    const std::size_t hash = simulation.measured_file.rfind('#');
    if (hash != std::string::npos) refused.push_back(simulation.measured_file.substr(0, hash));
  }
  const textio::FileWrite w = textio::write_file_whole(path, events_csv(simulation), refused);
  if (!w) throw Error("cannot write the events' CSV '" + path + "': " + w.why);
}

}  // namespace korva::api
