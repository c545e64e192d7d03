#include "perft.h"

#include <bit>

#include "kernels.h"

namespace {

using Counter = std::uint64_t (*)(U64 player, U64 opponent, int depth);

// Leaves one ply below a position with `moves`: every move is a leaf, and so is a pass or the end
// of the game.
inline std::uint64_t last_ply(U64 moves) {
  return moves == 0 ? 1 : static_cast<std::uint64_t>(std::popcount(moves));
}

// The lean loop: the two disc boards by value, set bits walked directly, no game record. Always
// inlined into the entry point of its kernel, which recurses through `Recurse` (itself), so that
// the whole loop is compiled for that kernel's processor with the rule code inlined.
template <class K, Counter Recurse>
[[gnu::always_inline]] inline std::uint64_t count(U64 player, U64 opponent, int depth) {
  const U64 moves = K::legal(player, opponent);
  if (depth == 1) return last_ply(moves);
  if (moves == 0) {
    // A forced pass is a ply of its own; with no move for either side the game is over.
    if (K::legal(opponent, player) == 0) return 1;
    return Recurse(opponent, player, depth - 1);
  }
  std::uint64_t leaves = 0;
  if (depth == 2) {
    // Most of the tree is its last two plies: count the last one here rather than in a call.
    for (U64 rest = moves; rest != 0; rest &= rest - 1) {
      leaves += last_ply(K::reply_moves(player, opponent, std::countr_zero(rest)));
    }
    return leaves;
  }
  for (U64 rest = moves; rest != 0; rest &= rest - 1) {
    const int square = std::countr_zero(rest);
    const U64 flips = K::flips(player, opponent, square);
    leaves += Recurse(opponent & ~flips, player | flips | square_bit(square), depth - 1);
  }
  return leaves;
}

std::uint64_t count_portable(U64 player, U64 opponent, int depth) {
  return count<kernels::Portable, count_portable>(player, opponent, depth);
}

#ifdef VESK_SIMD_KERNEL
VESK_AVX2_TARGET std::uint64_t count_simd(U64 player, U64 opponent, int depth) {
  return count<kernels::Simd, count_simd>(player, opponent, depth);
}

VESK_AVX512_TARGET std::uint64_t count_avx512(U64 player, U64 opponent, int depth) {
  return count<kernels::Avx512, count_avx512>(player, opponent, depth);
}
#endif

}  // namespace

std::uint64_t perft(const Othello& position, int depth, Kernel kernel) {
  if (depth == 0 || position.game_over) return 1;
  Counter counter = count_portable;
#ifdef VESK_SIMD_KERNEL
  switch (resolve_kernel(kernel)) {
    case Kernel::kAvx512:
      counter = count_avx512;
      break;
    case Kernel::kSimd:
      counter = count_simd;
      break;
    default:
      break;
  }
#endif
  return counter(player_discs(position), opponent_discs(position), depth);
}
