// The input description shown by "&Help input-file": the fixed text, one entry per line.
#pragma once
#include <array>
#include <cstddef>

namespace korva::shell {

constexpr std::size_t kInputHelpLineCount = 384;
constexpr std::size_t kInputHelpWidth = 78;  // columns of a line (less one per apostrophe)

extern const std::array<const char*, kInputHelpLineCount> kInputHelpLines;

}  // namespace korva::shell
