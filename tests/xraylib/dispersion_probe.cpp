// Prints the program's xraylib values for the cross-check against xraylib's Python module:
// "Z E f' f''" for each pair of arguments Z E (keV), then the attenuation and density of a
// cell given as "cell V Z1 N1 Z2 N2 ..." (volume in Angstrom^3, atoms per cell).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "crystal/xray_dispersion.h"

int main(int argc, char** argv) {
  using namespace korva;
  int i = 1;
  for (; i + 1 < argc && std::string(argv[i]) != "cell"; i += 2) {
    const int z = std::atoi(argv[i]);
    const double kev = std::atof(argv[i + 1]);
    const auto d = element_dispersion(z, kev);
    if (!d) return 1;
    std::printf("%d %.6f %.6f %.6f\n", z, kev, d->fp, d->fpp);
  }
  if (i < argc && std::string(argv[i]) == "cell" && i + 2 < argc) {
    const double kev = std::atof(argv[i + 1]);
    const float vol = static_cast<float>(std::atof(argv[i + 2]));
    ScatteringTables tables;
    for (int j = i + 3; j + 1 < argc; j += 2) {
      tables.nor.push_back(std::atoi(argv[j]));
      tables.anz.push_back(static_cast<float>(std::atof(argv[j + 1])));
      tables.atn.push_back("    ");
    }
    const auto a = cell_attenuation(tables, kev, vol);
    if (!a) return 1;
    std::printf("cell %.6f %.6f %.6f\n", kev, a->mu, a->density);
  }
  return 0;
}
