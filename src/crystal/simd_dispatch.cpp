// The instruction sets this CPU runs, as Highway's target bits, from the CPU's own feature flags.
#include "crystal/simd_dispatch.h"

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace korva::simd {

#if HWY_ARCH_X86

namespace {

static_assert((HWY_TARGETS & HWY_AVX3_DL) == 0, "AVX3_DL is compiled: its instruction group is to be detected too");

// Feature flags, one bit each, in the order of the instruction groups below.
enum Feature : std::uint32_t {
  kSSE, kSSE2, kSSE3, kSSSE3,                   // SSSE3 group
  kSSE41, kSSE42, kCLMUL, kAES,                 // SSE4 group: SSSE3 and these
  kAVX, kAVX2, kF16C, kFMA, kLZCNT, kBMI, kBMI2,  // AVX2 group: SSE4 and these
  kAVX512F, kAVX512VL, kAVX512DQ, kAVX512BW,    // AVX3 group: AVX2 and these
};

constexpr std::uint32_t bit(Feature f) { return 1u << f; }
// The flags below and including the last one of a group.
constexpr std::uint32_t group_up_to(Feature last) { return (bit(last) << 1) - 1; }

bool has(std::uint32_t reg, int n) { return (reg >> n) & 1u; }

struct Cpuid {
  std::uint32_t a = 0, b = 0, c = 0, d = 0;
};

Cpuid cpuid(std::uint32_t leaf, std::uint32_t sub) {
  Cpuid r;
  __cpuid_count(leaf, sub, r.a, r.b, r.c, r.d);
  return r;
}

// Register state the operating system saves (XCR0).
std::uint32_t saved_state() {
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return lo;
}

std::uint32_t feature_flags(const Cpuid& leaf1) {
  std::uint32_t f = 0;
  const auto set = [&f](bool on, Feature which) { f |= on ? bit(which) : 0u; };
  set(has(leaf1.d, 25), kSSE);
  set(has(leaf1.d, 26), kSSE2);
  set(has(leaf1.c, 0), kSSE3);
  set(has(leaf1.c, 9), kSSSE3);
  set(has(leaf1.c, 19), kSSE41);
  set(has(leaf1.c, 20), kSSE42);
  set(has(leaf1.c, 1), kCLMUL);
  set(has(leaf1.c, 25), kAES);
  set(has(leaf1.c, 28), kAVX);
  set(has(leaf1.c, 29), kF16C);
  set(has(leaf1.c, 12), kFMA);
  set(has(cpuid(0x80000001u, 0).c, 5), kLZCNT);
  if (cpuid(0, 0).a >= 7) {
    const Cpuid leaf7 = cpuid(7, 0);
    set(has(leaf7.b, 3), kBMI);
    set(has(leaf7.b, 5), kAVX2);
    set(has(leaf7.b, 8), kBMI2);
    set(has(leaf7.b, 16), kAVX512F);
    set(has(leaf7.b, 31), kAVX512VL);
    set(has(leaf7.b, 17), kAVX512DQ);
    set(has(leaf7.b, 30), kAVX512BW);
  }
  return f;
}

}  // namespace

std::int64_t detect_targets() {
  std::int64_t targets = HWY_SCALAR | HWY_EMU128;
  const Cpuid leaf1 = cpuid(1, 0);
  const std::uint32_t f = feature_flags(leaf1);
  const auto all = [f](std::uint32_t group) { return (f & group) == group; };
  if (all(group_up_to(kSSSE3))) targets |= HWY_SSSE3;
  if (all(group_up_to(kAES))) targets |= HWY_SSE4;
  if (all(group_up_to(kBMI2))) targets |= HWY_AVX2;
  if (all(group_up_to(kAVX512BW))) targets |= HWY_AVX3;
  // Where the system saves extended registers (OSXSAVE), each group needs its registers saved:
  // SSE for all, AVX (upper YMM) for AVX2 and up, opmask and ZMM for AVX3. Highway's library
  // looks at the saved state only then, and so does this.
  if (has(leaf1.c, 27)) {
    const std::uint32_t xcr0 = saved_state();
    if (!has(xcr0, 1)) targets = HWY_SCALAR | HWY_EMU128;
    if (!has(xcr0, 2)) targets &= ~(HWY_AVX2 | HWY_AVX3 | HWY_AVX3_DL);
    if (!has(xcr0, 5) || !has(xcr0, 6) || !has(xcr0, 7)) targets &= ~(HWY_AVX3 | HWY_AVX3_DL);
  }
  return targets;
}

#else

// Elsewhere the targets the compiler already assumes for the whole program.
std::int64_t detect_targets() { return HWY_STATIC_TARGET | HWY_SCALAR | HWY_EMU128; }

#endif

}  // namespace korva::simd
