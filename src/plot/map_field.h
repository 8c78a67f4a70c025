// The intensity field of a psi-energy map at the page's resolution: every event curve drawn into
// pixels, each pixel keeping the strongest event that crosses it.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/energy_map.h"

namespace korva::plot {

// Pixel codes: 0 nothing, 1..kFieldLevels a gain of rising strength, then as many losses.
constexpr int kFieldLevels = 64;

struct FieldFrame {
  float psi_from = 0, psi_to = 0;  // degrees across the field
  float floor = 0, top = 0;        // counts/s: the palest and the fullest level (log scale)
  int width = 0, height = 0;       // pixels
  float pixels_per_point = 1;      // of line width (1/72 inch)
  float pixels_per_cm = 1;
};

struct MapField {
  int width = 0, height = 0;
  std::vector<std::uint8_t> code;  // row by row from the top
};

// 0..1: where strength lies between floor and top, on a log scale.
float log_share(float strength, float floor, float top);

// Drawn on up to `threads` threads (the result does not depend on their number).
MapField map_field(const EnergyMap& map, const FieldFrame& frame, int threads = 1);

}  // namespace korva::plot
