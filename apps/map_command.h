// korva map: the psi-energy map of a deck (options, help and messages here).
#pragma once

// argv[0] is "map". Returns the exit status.
int map_command(int argc, char** argv);
