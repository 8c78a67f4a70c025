// korva energy-scan: the calculated intensity of a deck's primary against energy at one psi.
#pragma once
#include "subcommand.h"

// Adds the subcommand to the command line; its action returns the exit status.
korva::Subcommand add_energy_scan_command(CLI::App& korva);
