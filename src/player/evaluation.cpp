// The evaluation of the midgame search, from the side to move: the pattern evaluation
// (pattern_eval.h). search::evaluate() below is the one function the search calls for it: to plug
// in another evaluation, give it another body.
#include "kernels.h"
#include "pattern_eval.h"
#include "search.h"

namespace search {

namespace {

// The pattern evaluation, given both sides' legal squares from the kernel K. Always inlined into
// the entry point of its kernel below, so that the legal squares are computed with that kernel's
// instructions.
template <class K>
[[gnu::always_inline]] inline int evaluate_with(U64 player, U64 opponent) {
  return pattern_eval::evaluate(player, opponent, K::legal(player, opponent),
                                K::legal(opponent, player));
}

using Evaluator = int (*)(U64 player, U64 opponent);

int evaluate_portable(U64 player, U64 opponent) {
  return evaluate_with<kernels::Portable>(player, opponent);
}

#ifdef VESK_SIMD_KERNEL
VESK_AVX2_TARGET int evaluate_simd(U64 player, U64 opponent) {
  return evaluate_with<kernels::Simd>(player, opponent);
}

VESK_AVX512_TARGET int evaluate_avx512(U64 player, U64 opponent) {
  return evaluate_with<kernels::Avx512>(player, opponent);
}
#endif

// Every kernel gives the same value, so the fastest one this processor runs serves every search.
Evaluator fastest_evaluator() {
  switch (resolve_kernel(Kernel::kAuto)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return evaluate_avx512;
    case Kernel::kSimd:
      return evaluate_simd;
#endif
    default:
      return evaluate_portable;
  }
}

}  // namespace

int evaluate(U64 player, U64 opponent) {
  static const Evaluator evaluator = fastest_evaluator();
  return evaluator(player, opponent);
}

}  // namespace search
