// Run-time choice among the instruction sets the SIMD kernels are compiled for (Highway targets).
//
// The kernels are written with Highway and compiled once per target (foreach_target.h). A kernel
// file exports each function with KORVA_SIMD_EXPORT(F) and calls it with KORVA_SIMD_DISPATCH(F),
// which picks the same target as Highway's HWY_DYNAMIC_DISPATCH would: the best one compiled
// that this CPU and its operating system support. Only Highway's headers are used, so the
// program does not load Highway's shared library, whose start-up code calibrates a timer at
// every start of the program.
#pragma once
#include <cstddef>
#include <cstdint>

#include "hwy/highway.h"

namespace korva::simd {

// The Highway targets (HWY_* bits) this CPU and its operating system can run, found as
// Highway's library finds them: the CPU's feature flags for each target's instruction groups
// and, where the system saves extended registers, the register state it saves. Always holds
// the scalar fallback.
std::int64_t detect_targets();

// detect_targets() found once per process (the CPU does not change under a running program).
inline std::int64_t supported_targets() {
  static const std::int64_t targets = detect_targets();
  return targets;
}

// Highway's own choice (its ChosenTarget) among `supported`: the position, in a table laid out
// as HWY_CHOOSE_TARGET_LIST followed by the fallback, of the best target compiled in this
// translation unit (HWY_TARGETS) that is supported; the fallback's position when none is.
inline std::size_t table_index(std::int64_t supported) {
  const std::int64_t mask = (HWY_CHOSEN_TARGET_SHIFT(supported) | HWY_CHOSEN_TARGET_MASK_SCALAR) &
                            HWY_CHOSEN_TARGET_MASK_TARGETS;
  // Highway's tables start with one more entry (its lazy initialiser), bit 0 of the mask.
  return hwy::Num0BitsBelowLS1Bit_Nonzero64(static_cast<std::uint64_t>(mask)) - 1;
}

}  // namespace korva::simd

#if (HWY_TARGETS & (HWY_TARGETS - 1)) == 0
// Compiled for one target only: it is called directly.
#define KORVA_SIMD_EXPORT(FUNC) static_assert(true, "one target")
#define KORVA_SIMD_DISPATCH(FUNC) HWY_STATIC_DISPATCH(FUNC)
#else
// FUNC's table: one entry per target slot of this architecture (null where not compiled),
// best first, then the fallback. Defined at the namespace level of FUNC, after HWY_ONCE.
#define KORVA_SIMD_EXPORT(FUNC)                                                       \
  static decltype(&HWY_STATIC_DISPATCH(FUNC)) const HWY_CONCAT(FUNC, SimdTable)[] = { \
      HWY_CHOOSE_TARGET_LIST(FUNC), HWY_CHOOSE_FALLBACK(FUNC)}
#define KORVA_SIMD_DISPATCH(FUNC) \
  (*HWY_CONCAT(FUNC, SimdTable)[::korva::simd::table_index(::korva::simd::supported_targets())])
#endif
