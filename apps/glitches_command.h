// korva glitches: the glitch energies of a double-crystal monochromator.
#pragma once
#include "subcommand.h"

// Adds the subcommand to the command line; its action returns the exit status.
korva::Subcommand add_glitches_command(CLI::App& korva);
