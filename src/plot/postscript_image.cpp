// An 8-bit indexed image on a PostScript page: run-length coded and carried as ASCII85 text.
#include "plot/postscript_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korva::plot {

namespace {

constexpr float kPointsPerCm = 28.3465f;
constexpr std::size_t kRunMax = 128;       // the longest run RunLengthDecode takes
constexpr std::size_t kAscii85Line = 75;   // characters per line of the image data

}  // namespace

// Takes a repeat where two or more equal bytes begin and a literal stretch elsewhere: A A A B
// gives 254 A, 0 B, 128. Empty input gives the end mark alone.
std::string run_length_coded(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t same = 1;
    while (i + same < n && same < kRunMax && bytes[i + same] == bytes[i]) ++same;
    if (same >= 2) {  // a repeat: 257 - length, then the byte
      out += static_cast<char>(257 - same);
      out += static_cast<char>(bytes[i]);
      i += same;
      continue;
    }
    // A literal stretch up to the next repeat of two or more bytes.
    std::size_t len = 1;
    while (i + len < n && len < kRunMax && !(i + len + 1 < n && bytes[i + len] == bytes[i + len + 1])) ++len;
    // Literals use length bytes 0 to 127 and repeats 129 to 255, so 128 stays free for the end
    // mark.
    out += static_cast<char>(len - 1);
    out.append(reinterpret_cast<const char*>(bytes.data() + i), len);
    i += len;
  }
  out += static_cast<char>(128);
  return out;
}

std::string ascii85_text(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() * 5 / 4 + bytes.size() / kAscii85Line + 8);
  std::size_t column = 0;
  auto put = [&](char c) {
    out += c;
    if (++column == kAscii85Line) {
      out += '\n';
      column = 0;
    }
  };
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; i += 4) {
    const std::size_t take = std::min<std::size_t>(4, n - i);
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < 4; ++j)
      word = word << 8 | (j < take ? static_cast<std::uint8_t>(bytes[i + j]) : 0u);
    // Only a full group of zeros may shrink to z; a short last group needs its digits, whose
    // number tells the decoder how many bytes to keep.
    if (word == 0 && take == 4) {
      put('z');
      continue;
    }
    char digits[5];
    for (int j = 4; j >= 0; --j) {
      digits[j] = static_cast<char>('!' + word % 85);
      word /= 85;
    }
    // k bytes give k + 1 digits: the single byte 1 is padded to 16777216 and written as !<.
    for (std::size_t j = 0; j < take + 1; ++j) put(digits[j]);
  }
  out += "~>\n";
  return out;
}

void draw_indexed_image(PostScriptPage& page, const IndexedImage& image, float x0, float y0, float x1, float y1) {
  // An empty palette must stop here, since size() - 1 below would wrap around.
  if (image.width <= 0 || image.height <= 0 || image.palette.empty()) return;
  page.raw("gsave");
  page.printf_line("%.2f %.2f translate %.2f %.2f scale", x0 * kPointsPerCm, y0 * kPointsPerCm,
                   (x1 - x0) * kPointsPerCm, (y1 - y0) * kPointsPerCm);
  std::string palette;
  char hex[8];
  for (const Rgb& c : image.palette) {
    // Clamping keeps each channel to two hex digits, so all six and the terminator fit; 0.5
    // becomes 80.
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", static_cast<int>(std::lround(std::clamp(c.r, 0.0f, 1.0f) * 255)),
                  static_cast<int>(std::lround(std::clamp(c.g, 0.0f, 1.0f) * 255)),
                  static_cast<int>(std::lround(std::clamp(c.b, 0.0f, 1.0f) * 255)));
    palette += hex;
  }
  page.printf_line("[/Indexed /DeviceRGB %zu <", image.palette.size() - 1);
  // 72 digits are 12 whole colours; 256 colours make 1536 digits, more than printf_line can hold.
  for (std::size_t i = 0; i < palette.size(); i += 72) page.raw(std::string_view(palette).substr(i, 72));
  page.raw(">] setcolorspace");
  // The unit square is already scaled to the rectangle; the negative height puts the first pixel
  // row at its top.
  page.printf_line(
      "<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 /Decode [0 255] /ImageMatrix [%d 0 0 %d 0 %d]",
      image.width, image.height, image.width, -image.height, image.height);
  // The filters undo the coding in reverse order. The image operator reads on from its own token,
  // so the data must be written next.
  page.raw("   /DataSource currentfile /ASCII85Decode filter /RunLengthDecode filter /Interpolate false >> image");
  std::string data = ascii85_text(run_length_coded(image.pixels));
  if (!data.empty() && data.back() == '\n') data.pop_back();
  page.raw(data);
  page.raw("grestore");
}

}  // namespace korva::plot
