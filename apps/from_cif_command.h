// korva from-cif: writes an input deck from a CIF file.
#pragma once
#include "subcommand.h"

// Adds the subcommand to the command line; its action writes the deck and returns the exit
// status (0 the deck was written, 2 it was not).
korva::Subcommand add_from_cif_command(CLI::App& korva);
