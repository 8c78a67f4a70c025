// Built-in data of the three X-ray tubes: K-alpha wavelengths, widths and constants.
#pragma once
#include <array>
#include <string_view>

namespace korva {

struct TubeData {
  std::string_view radtype;  // "Cu", "Mo", "Ag"
  float alam1, dlam1;        // K-alpha1: Angstrom, deltalambda/lambda
  float alam2, dlam2;        // K-alpha2
  float tubeconst;           // constant of the CAD4 reader
  float cos2thm;             // cos 2 theta of the tube's monochromator
};

inline constexpr std::array<TubeData, 3> kTubes{{
    {"Cu", 1.540598f, 0.000306f, 1.544426f, 0.000413f, 12.179f, 0.89423f},
    {"Mo", 0.7093f, 0.00041f, 0.71359f, 0.00045f, 16.68f, 0.97749f},
    {"Ag", 0.55942f, 0.00048f, 0.563811f, 0.00052f, 13.95f, 0.986f},
}};

inline constexpr float kTubeWeight1 = 1.0f, kTubeWeight2 = 0.5f;
inline constexpr float kTubeIncident = 2.0e9f;  // counts / (cm^2 s)

}  // namespace korva
