// korva rocking: the two-beam rocking curve of a deck's primary in a perfect crystal plate.
#pragma once
#include "subcommand.h"

// Adds the subcommand to the command line; its action returns the exit status.
korva::Subcommand add_rocking_command(CLI::App& korva);
