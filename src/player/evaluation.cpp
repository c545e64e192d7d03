// The evaluation from the board, from the side to move: the pattern evaluation (pattern_eval.h).
// search::evaluate() below is what move ordering and the player call; the midgame search's nodes
// evaluate from the pattern indices that each move updates (midgame.inc), which give the same
// value. To plug in another evaluation, give both another body.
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

// The evaluation on kernel K: one entry point per kernel, each for its kernel's processor.
template <class K>
int evaluate_on(U64 player, U64 opponent);

template <>
int evaluate_on<kernels::Portable>(U64 player, U64 opponent) {
  return evaluate_with<kernels::Portable>(player, opponent);
}

#ifdef VESK_SIMD_KERNEL
template <>
VESK_AVX2_TARGET int evaluate_on<kernels::Simd>(U64 player, U64 opponent) {
  return evaluate_with<kernels::Simd>(player, opponent);
}

template <>
VESK_AVX512_TARGET int evaluate_on<kernels::Avx512>(U64 player, U64 opponent) {
  return evaluate_with<kernels::Avx512>(player, opponent);
}
#endif

using Evaluator = int (*)(U64 player, U64 opponent);

}  // namespace

int evaluate(U64 player, U64 opponent) {
  // Every kernel gives the same value, so the fastest one this processor runs serves every search.
  static const Evaluator evaluator =
      with_kernel(Kernel::kAuto, [](auto k) -> Evaluator { return evaluate_on<decltype(k)>; });
  return evaluator(player, opponent);
}

}  // namespace search
