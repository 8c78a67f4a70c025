// korva rocking: the two-beam rocking curve of a deck's primary in a perfect crystal plate.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "azimuth_options.h"
#include "subcommand.h"

// Adds the subcommand to the command line; its action returns the exit status.
korva::Subcommand add_rocking_command(CLI::App& korva);

// The dynamical model of the default command: --model dynamical and its options.
struct DynamicalCommand {
  std::string model = "mosaic";
  std::optional<double> thickness;
  std::vector<double> surface;
  std::string rocking, polarisation = "sigma", csv;
  bool no_absorption = false;
  bool four_n = false;  // --four-n: the 4N x 4N form at every step
  double window = 30;
  int max_beams = 12;
  std::vector<CLI::Option*> options;  // the dynamical model's own (refused with the mosaic model)
  CLI::Option* model_option = nullptr;  // --model (without it the deck's model= word chooses)
};

// Adds --model and the dynamical model's options to the default command.
void add_dynamical_options(CLI::App& korva, DynamicalCommand& c);
// Without --model: the model the deck's word model= asks for ("mosaic" when it has none or does
// not read: the run reports that). Throws api::ValueError for a word that does not read.
void take_deck_model(DynamicalCommand& c, const std::string& deck);
// The first of the dynamical model's options given with the mosaic model ("" when none).
std::string dynamical_option_without_model(const DynamicalCommand& c);
// Runs the deck in the dynamical model: the report to `report` (default: DECK with .out), the
// scan to the CSV (default: DECK with _dynamical.csv), the page beside it (.ps, and its PDF and
// PNG when `convert`); psi measured as --reference, --psi-sense and --psi-offset (or the deck's
// words) say; the exit status.
int run_dynamical(const DynamicalCommand& c, const std::string& deck, const std::string& report, int threads,
                  const korva::AzimuthOptions& azimuth, bool convert);
