// The map's intensity field: its image coding read back, the pixels the curves leave, and a page
// that stays small and finishes whatever the map and its window.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "plot/map_field.h"
#include "plot/map_page.h"
#include "plot/postscript_image.h"

namespace korva::plot {
namespace {

// Reads the text back on its own, without the plot code's coder, so that an error there cannot
// cancel out. Five characters make one number in base 85, which gives four bytes with the highest
// first; 'z' stands for four zero bytes and '~' ends the data.
std::vector<std::uint8_t> ascii85_decoded(const std::string& text) {
  std::vector<std::uint8_t> out;
  std::uint32_t word = 0;
  int n = 0;
  for (char c : text) {
    if (c == '~') break;
    if (c == '\n') continue;
    if (c == 'z') {
      out.insert(out.end(), 4, 0);
      continue;
    }
    word = word * 85 + static_cast<std::uint32_t>(c - '!');
    if (++n == 5) {
      for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(word >> s));
      word = 0;
      n = 0;
    }
  }
  if (n > 0) {  // a partial group: padded with 'u', n - 1 bytes
    // Taken before the padding loop changes n. Four characters left over are padded with one 'u',
    // the highest digit, and give three bytes; padding with a lower digit could make the last kept
    // byte one too small.
    const int kept = n - 1;
    for (; n < 5; ++n) word = word * 85 + 84;
    for (int i = 0; i < kept; ++i) out.push_back(static_cast<std::uint8_t>(word >> (24 - 8 * i)));
  }
  return out;
}

// A length below 128 is followed by that many bytes plus one, to be copied as they are. A length
// above 128 repeats the next byte 257 - length times, so 255 means 2 and 129 means 128, the
// longest run. 128 itself ends the data.
std::vector<std::uint8_t> run_length_decoded(const std::vector<std::uint8_t>& in) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < in.size();) {
    const int len = in[i++];
    if (len == 128) break;
    if (len < 128) {
      out.insert(out.end(), in.begin() + i, in.begin() + i + len + 1);
      i += len + 1;
    } else {
      out.insert(out.end(), 257 - len, in[i++]);
    }
  }
  return out;
}

TEST(MapImage, RunLengthAndAscii85ReadBack) {
  std::mt19937 random(7);
  // The sizes sit around the coding's limits: 300 equal bytes need more than two of the longest
  // runs, 129 is one byte more than a single run holds, and the last case mixes single bytes with
  // a short run.
  std::vector<std::vector<std::uint8_t>> cases = {{}, {5}, std::vector<std::uint8_t>(300, 0),
                                                  std::vector<std::uint8_t>(129, 9), {1, 2, 1, 2, 1, 2, 3, 3}};
  std::vector<std::uint8_t> noisy(1001);
  // About two bytes in three are zero, so runs and plain stretches alternate at irregular lengths.
  // The fixed seed gives the same bytes in each test run.
  for (auto& b : noisy) b = static_cast<std::uint8_t>(random() % 3 == 0 ? random() : 0);
  cases.push_back(noisy);
  for (const auto& bytes : cases) {
    const std::string text = ascii85_text(run_length_coded(bytes));
    // This holds for the empty input too, whose text must still carry the end mark.
    EXPECT_EQ(text.substr(text.size() - 3), "~>\n");
    for (std::size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) EXPECT_LE(nl - at, 75u);
    const std::vector<std::uint8_t> coded = ascii85_decoded(text);
    EXPECT_EQ(run_length_decoded(coded), bytes) << bytes.size() << " bytes";
  }
}

// A map of `curves` curves over `energies` energies, each curve a random walk in psi.
EnergyMap walk_map(int curves, int energies, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0, 1);
  EnergyMap m;
  for (int e = 0; e < energies; ++e) {
    m.kev.push_back(7 + 0.001f * e);
    m.wavelength.push_back(1.7f);
  }
  // Curve c owns the points from first_point[c] up to, but not including, first_point[c + 1]. The
  // list therefore starts with 0 and is one longer than the number of curves.
  m.first_point.push_back(0);
  for (int c = 0; c < curves; ++c) {
    m.h.push_back(c); m.k.push_back(0); m.l.push_back(0);
    m.hc.push_back(0); m.kc.push_back(0); m.lc.push_back(0);
    m.direction.push_back(static_cast<std::int8_t>(1 + c % 2));
    m.psi_touch.push_back(0);
    float psi = -180 + 360 * unit(random);
    for (int e = 0; e < energies; ++e) {
      // Each step moves psi by at most half a degree. The walk is not folded back, so a curve may
      // leave -180 .. 180.
      psi += unit(random) - 0.5f;
      const float s = 100 * unit(random);
      m.curve.push_back(c);
      m.energy.push_back(e);
      m.psi.push_back(psi);
      // Curves 0, 3, 6 and so on are losses and the others gains; the unused side is 0 and the
      // strength equals the used one.
      m.gain.push_back(c % 3 ? s : 0);
      m.loss.push_back(c % 3 ? 0 : s);
      m.strength.push_back(s);
      m.fwhm.push_back(0.01f);
      m.born.push_back(0);
      m.dies.push_back(0);
    }
    m.first_point.push_back(static_cast<std::int32_t>(m.psi.size()));
  }
  return m;
}

// A fixed raster of 400 by 300 pixels, so only the psi window differs between tests. Over -10 ..
// 10 a degree is 20 columns wide, which puts psi 0 at column 200.
FieldFrame frame_of(float psi_from, float psi_to) {
  FieldFrame f;
  f.psi_from = psi_from;
  f.psi_to = psi_to;
  f.floor = 0.1f;
  f.top = 100;
  f.width = 400;
  f.height = 300;
  f.pixels_per_point = 2;
  f.pixels_per_cm = 20;
  return f;
}

TEST(MapField, CurvesLeaveTheirPixelsWhateverTheThreads) {
  // One gain curve straight up at psi 0 of -10 .. 10: the middle column, from bottom to top.
  EnergyMap one = walk_map(1, 2, 1);
  one.psi = {0, 0};
  // Curve 0 comes out of walk_map as a loss, so gain, strength and loss are all replaced to make
  // it a gain.
  one.gain = one.strength = {50, 50};
  one.loss = {0, 0};
  const MapField f = map_field(one, frame_of(-10, 10));
  for (int row : {1, 150, 298}) {
    const std::uint8_t code = f.code[static_cast<std::size_t>(row) * f.width + 200];
    EXPECT_GE(code, 1);
    EXPECT_LE(code, kFieldLevels);  // a gain
  }
  // Column 20 lies at psi -9, nine degrees from the curve. Code 0 means that nothing was drawn
  // there.
  EXPECT_EQ(f.code[150 * f.width + 20], 0);  // far from it: nothing
  const EnergyMap many = walk_map(300, 400, 2);
  // The curves overlap in many pixels, so a result that hung on which thread came first could show
  // up here as a different code.
  EXPECT_EQ(map_field(many, frame_of(-180, 180), 1).code, map_field(many, frame_of(-180, 180), 5).code);
}

TEST(MapField, PageStaysSmallAndFinishesForAnyMapAndWindow) {
  const EnergyMap dense = walk_map(500, 2000, 3);  // a million points
  struct Window {
    float from, to;
  };
  // The huge windows catch work that grows with the width of the window. Going through 1e30
  // degrees one at a time would never end, since adding 1 to a float of that size leaves it
  // unchanged.
  for (Window w : {Window{-180, 180}, Window{0, 1e30f}, Window{-1e30f, 1e30f}, Window{0, 1e-3f}}) {
    const auto t0 = std::chrono::steady_clock::now();
    textio::StringOutput page;
    draw_map_page({dense, "dense", 1, 1, 1, "", w.from, w.to, 10, 0.1f, {}, {}, 0, 2}, page);
    // For a million points this leaves less than three bytes each, so the page cannot write the
    // points out one by one.
    EXPECT_LT(page.text().size(), 3'000'000u) << w.from << " .. " << w.to;
    // Wall time for the whole page. It reports a slow page only once drawing has returned; it does
    // not stop one that hangs.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20.0);
    EXPECT_NE(page.text().find("showpage"), std::string::npos);
  }
  textio::StringOutput page;  // a window starting at 0: its first tick reads 0, not -0
  draw_map_page({dense, "", 1, 1, 1, "", 0, 120, 10, 0.1f, {}, {}}, page);
  // The opening bracket makes this match the whole label, so that a tick such as 10 cannot pass
  // for it.
  EXPECT_NE(page.text().find("(0) "), std::string::npos);
  EXPECT_EQ(page.text().find("(-0) "), std::string::npos);
}

}  // namespace
}  // namespace korva::plot
