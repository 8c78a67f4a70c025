// korva from-cif: writes an input deck from a CIF file.
#pragma once

// Runs the sub-command with its own arguments (argv[0] is "from-cif"); returns the exit status.
int from_cif_command(int argc, char** argv);
