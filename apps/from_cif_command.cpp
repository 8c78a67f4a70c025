// korva from-cif: writes an input deck from a CIF file (placeholder until the converter lands).
#include "from_cif_command.h"

#include <iostream>

int from_cif_command(int, char**) {
  std::cerr << "korva from-cif: not available in this build\n";
  return 2;
}
