// korva fit: fits the calculated scan of a deck to its measured scan.
#pragma once
#include "subcommand.h"

// Adds the subcommand to the command line; its action fits, prints the report block and
// returns the exit status (0 a good fit, 1 a fit that failed, 2 the deck or options are wrong).
korva::Subcommand add_fit_command(CLI::App& korva);
