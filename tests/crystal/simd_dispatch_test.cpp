// The SIMD kernels' run-time choice of instruction set against Highway's own dispatch.
#include <cstdint>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "crystal/simd_dispatch_test.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace korva {
namespace HWY_NAMESPACE {

// The target this copy of the function was compiled for.
std::int64_t CompiledTarget() { return HWY_TARGET; }

}  // namespace HWY_NAMESPACE
}  // namespace korva
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include <gtest/gtest.h>

#include "crystal/simd_dispatch.h"

namespace korva {
KORVA_SIMD_EXPORT(CompiledTarget);
HWY_EXPORT(CompiledTarget);

namespace {

// Every compiled target is found on this machine exactly when Highway's library finds it.
TEST(SimdDispatch, SupportedTargetsAsHighwayFindsThem) {
  EXPECT_EQ(simd::supported_targets() & HWY_TARGETS, hwy::SupportedTargets() & HWY_TARGETS);
  EXPECT_NE(simd::supported_targets() & (HWY_SCALAR | HWY_EMU128), 0);
}

// The function called is the one Highway's dispatch calls: the best target this machine runs.
TEST(SimdDispatch, CallsTheTargetHighwayCalls) {
  const std::int64_t chosen = KORVA_SIMD_DISPATCH(CompiledTarget)();
  EXPECT_EQ(chosen, HWY_DYNAMIC_DISPATCH(CompiledTarget)()) << hwy::TargetName(chosen);
  EXPECT_NE(chosen & hwy::SupportedTargets(), 0) << hwy::TargetName(chosen);
}

// For any set of supported targets, the table position is the one Highway's ChosenTarget
// takes (its own table has one entry more in front); none compiled falls back to the last.
TEST(SimdDispatch, TableIndexAsHighwayChooses) {
  const std::int64_t cases[] = {0,
                                HWY_SCALAR | HWY_EMU128,
                                HWY_SSSE3,
                                HWY_SSSE3 | HWY_SSE4,
                                HWY_SSSE3 | HWY_SSE4 | HWY_AVX2,
                                HWY_SSSE3 | HWY_SSE4 | HWY_AVX2 | HWY_AVX3,
                                HWY_SSE4 | HWY_AVX3_DL,
                                HWY_NEON,
                                HWY_NEON | HWY_SVE,
                                HWY_TARGETS,
                                hwy::SupportedTargets()};
  for (const std::int64_t supported : cases) {
    hwy::ChosenTarget highway;
    highway.Update(supported);
    EXPECT_EQ(simd::table_index(supported) + 1, highway.GetIndex()) << std::hex << supported;
  }
  EXPECT_EQ(simd::table_index(0), static_cast<std::size_t>(HWY_MAX_DYNAMIC_TARGETS));
}

}  // namespace
}  // namespace korva
#endif
