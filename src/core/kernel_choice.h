// Which rule kernel runs: the kernels' names, the processor checks, and with_kernel(), the one
// place where a kernel's name becomes its code.
#pragma once

#include "kernels.h"

// The rule code comes in kernels that give identical results: a portable one, one built on AVX2
// and one on AVX-512 for the processors that have them. `kAuto` picks the fastest one this
// processor runs.
enum class Kernel { kPortable, kSimd, kAvx512, kAuto };

// True when this processor can run the SIMD kernel (AVX2).
bool simd_supported();

// True when this processor can run the AVX-512 kernel.
bool avx512_supported();

// The kernel that runs for `kernel` on this processor: kAuto stands for the fastest one, and a
// kernel the processor cannot run falls back to the next slower one.
Kernel resolve_kernel(Kernel kernel);

// What `run(K{})` returns, with K the kernel type (kernels::Portable, kernels::Simd or
// kernels::Avx512) that `kernel` resolves to on this processor. Code for an instruction set must
// carry its target attribute itself: `run` picks it by K, as in `[](auto k) { return
// entry<decltype(k)>; }` over one function per kernel.
template <class Run>
decltype(auto) with_kernel(Kernel kernel, Run&& run) {
  switch (resolve_kernel(kernel)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return run(kernels::Avx512{});
    case Kernel::kSimd:
      return run(kernels::Simd{});
#endif
    default:
      return run(kernels::Portable{});
  }
}
