// korva fit --model dynamical: the options read into the fit, its result printed.
#include "dynamical_fit_command.h"

#include <cstdio>
#include <iostream>

#include "api/dynamical_fit.h"
#include "stop_signals.h"

namespace korva {

// Reads the deck, turns the command's strings and numbers into fit options, runs the dynamical
// model's fit and maps its outcome to an exit status. Option mistakes end it before the signal
// handler is installed. After the fit a signal is looked at first, then a fit that produced no
// parameters, and only then is the report printed. The report goes to stdout and the messages to
// stderr.
int run_dynamical_fit(const DynamicalFitCommand& c) {
  namespace api = korva::api;
  std::optional<api::Model> model;
  try {
    model = with_azimuth_options(api::Model::from_deck(c.deck), c.azimuth);
  } catch (const api::Error& e) {
    std::cerr << "korva fit: " << e.what() << '\n';
    return 2;
  }
  api::DynamicalFitOptions o;
  // An empty list leaves o.free at the fit's own default.
  if (!c.free.empty()) o.free = c.free;
  if (c.range.size() == 2) o.range = std::array<double, 2>{c.range[0], c.range[1]};
  o.measured = c.measured;
  o.max_iterations = c.max_iterations;
  o.dynamical.threads = c.threads;
  o.thickness = c.thickness;
  for (const std::string& s : c.starts) {
    const auto eq = s.find('=');
    const std::string name = s.substr(0, eq);
    // Picks the field the name refers to. This loop runs after --thickness was copied, so --start
    // thickness=VALUE replaces that value, and a repeated name keeps its last one.
    std::optional<double>* slot = name == "thickness"    ? &o.thickness
                                  : name == "psi0"       ? &o.psi0
                                  : name == "scale"      ? &o.scale
                                  : name == "background" ? &o.background
                                  : name == "divergence" ? &o.divergence
                                                         : nullptr;
    try {
      if (slot == nullptr || eq == std::string::npos) throw std::invalid_argument(s);
      std::size_t used = 0;
      const std::string number = s.substr(eq + 1);
      *slot = std::stod(number, &used);
      // stod stops at the first character it cannot use: "12um" gives 12 with used = 2 of 4, and
      // is refused here.
      if (used != number.size()) throw std::invalid_argument(s);
    } catch (const std::exception&) {
      std::cerr << "korva fit: --start needs NAME=VALUE with NAME one of thickness, psi0, scale, background, "
                   "divergence (the dynamical model's) and VALUE a number, not '"
                << s << "' (see korva fit --help)\n";
      return 2;
    }
  }
  o.stop = &stop_requested();
  handle_stop_signals(OnSignal::Stop, "korva fit");
  const api::DynamicalFitResult r = api::dynamical_fit(*model, o);
  if (const int signalled = signal_exit_status(); signalled != 0) {
    std::cerr << "korva fit: stopped by " << (signalled == 130 ? "SIGINT" : "SIGTERM") << "\n";
    return signalled;
  }
  // No parameters means the fit never got as far as a report, so only the message is printed.
  if (r.parameters.empty() && !r.ok) {
    std::cerr << "korva fit: " << c.deck << ": " << r.message << '\n';
    // The status is chosen by the wording of the message: these three phrases mark a wrong option
    // (2), others a failed fit (1). Rewording them in the library changes the exit status.
    return r.message.find("free parameter") != std::string::npos || r.message.find("starting") != std::string::npos ||
                   r.message.find("psi range") != std::string::npos
               ? 2
               : 1;
  }
  std::fputs(r.report.c_str(), stdout);
  if (!r.ok) {
    std::cerr << "korva fit: " << c.deck << ": " << r.message << '\n';
    return 1;
  }
  return 0;
}

}  // namespace korva
