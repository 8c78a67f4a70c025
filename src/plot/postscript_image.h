// An 8-bit indexed image on a PostScript page: run-length coded and carried as ASCII85 text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plot/postscript_page.h"

namespace korva::plot {

// Pixels row by row from the top, one palette index each.
struct IndexedImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // width * height
  std::vector<Rgb> palette;          // at most 256 colours
};

// The bytes in PostScript's RunLengthDecode form (runs of 1..128 bytes, and the end mark 128).
std::string run_length_coded(const std::vector<std::uint8_t>& bytes);

// The bytes as ASCII85 text in lines of at most 75 characters, ending with "~>".
std::string ascii85_text(const std::string& bytes);

// The image filling the rectangle x0..x1, y0..y1 (cm) of the page, pixels unsmoothed.
void draw_indexed_image(PostScriptPage& page, const IndexedImage& image, float x0, float y0, float x1, float y1);

}  // namespace korva::plot
