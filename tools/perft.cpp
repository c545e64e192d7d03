#include "perft.h"

#include <bit>

#include "kernels.h"

namespace {

// Leaves one ply below a position with `moves`: every move is a leaf, and so is a pass or the end
// of the game.
inline std::uint64_t last_ply(U64 moves) {
  return moves == 0 ? 1 : static_cast<std::uint64_t>(std::popcount(moves));
}

// The leaves `depth` plies below `player` to move against `opponent` on kernel K: one entry point
// per kernel, each for its kernel's processor, with the loop below inlined.
template <class K>
std::uint64_t leaves(U64 player, U64 opponent, int depth);

// The lean loop: the two disc boards by value, set bits walked directly, no game record. Always
// inlined into the entry point of its kernel, which recurses through itself, so that the whole
// loop is compiled for that kernel's processor with the rule code inlined.
template <class K>
[[gnu::always_inline]] inline std::uint64_t count(U64 player, U64 opponent, int depth) {
  const U64 moves = K::legal(player, opponent);
  if (depth == 1) return last_ply(moves);
  if (moves == 0) {
    // A forced pass is a ply of its own; with no move for either side the game is over.
    if (K::legal(opponent, player) == 0) return 1;
    return leaves<K>(opponent, player, depth - 1);
  }
  std::uint64_t total = 0;
  if (depth == 2) {
    // Most of the tree is its last two plies: count the last one here rather than in a call.
    for (U64 rest = moves; rest != 0; rest &= rest - 1) {
      total += last_ply(K::reply_moves(player, opponent, std::countr_zero(rest)));
    }
    return total;
  }
  for (U64 rest = moves; rest != 0; rest &= rest - 1) {
    const int square = std::countr_zero(rest);
    const Sides next = after_move(player, opponent, K::flips(player, opponent, square), square);
    total += leaves<K>(next.player, next.opponent, depth - 1);
  }
  return total;
}

template <>
std::uint64_t leaves<kernels::Portable>(U64 player, U64 opponent, int depth) {
  return count<kernels::Portable>(player, opponent, depth);
}

#ifdef VESK_SIMD_KERNEL
template <>
VESK_AVX2_TARGET std::uint64_t leaves<kernels::Simd>(U64 player, U64 opponent, int depth) {
  return count<kernels::Simd>(player, opponent, depth);
}

template <>
VESK_AVX512_TARGET std::uint64_t leaves<kernels::Avx512>(U64 player, U64 opponent, int depth) {
  return count<kernels::Avx512>(player, opponent, depth);
}
#endif

}  // namespace

std::uint64_t perft(const Othello& position, int depth, Kernel kernel) {
  if (depth == 0 || position.game_over) return 1;
  return with_kernel(kernel, [&](auto k) {
    return leaves<decltype(k)>(player_discs(position), opponent_discs(position), depth);
  });
}
