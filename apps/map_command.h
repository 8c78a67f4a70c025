// korva map: the psi-energy map of a deck (options, help and messages here).
#pragma once
#include "subcommand.h"

// Adds the subcommand to the command line; its action returns the exit status.
korva::Subcommand add_map_command(CLI::App& korva);
