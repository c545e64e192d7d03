/*
 * Asks the processor once per check, keeps the answer in a static, and turns a requested kernel
 * into one that can run here.
 */
#include "kernel_choice.h"

bool simd_supported() {
#ifdef VESK_SIMD_KERNEL
  static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                                __builtin_cpu_supports("popcnt");
  return supported;
#else
  return false;
#endif
}

bool avx512_supported() {
#ifdef VESK_SIMD_KERNEL
  static const bool supported = simd_supported() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512vl") &&
                                __builtin_cpu_supports("avx512cd");
  return supported;
#else
  return false;
#endif
}

Kernel resolve_kernel(Kernel kernel) {
  if ((kernel == Kernel::kAuto || kernel == Kernel::kAvx512) && avx512_supported()) {
    return Kernel::kAvx512;
  }
  // A kAuto or kAvx512 request that failed the test above gets its second chance here, before the
  // portable kernel.
  if (kernel != Kernel::kPortable && simd_supported()) return Kernel::kSimd;
  return Kernel::kPortable;
}
