#include "map_command.h"
int map_command(int, char**) { return 2; }
