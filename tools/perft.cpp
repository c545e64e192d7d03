#include "perft.h"

#include <bit>

#include "kernels.h"

namespace {

// The lean loop: the two disc boards by value, set bits walked directly, no game record.
template <class K>
std::uint64_t count(U64 player, U64 opponent, int depth) {
  const U64 moves = K::legal(player, opponent);
  // One ply from the end every move is a leaf, and so is a pass or the end of the game.
  if (depth == 1) return moves == 0 ? 1 : static_cast<std::uint64_t>(std::popcount(moves));
  if (moves == 0) {
    // A forced pass is a ply of its own; with no move for either side the game is over.
    if (K::legal(opponent, player) == 0) return 1;
    return count<K>(opponent, player, depth - 1);
  }
  std::uint64_t leaves = 0;
  for (U64 rest = moves; rest != 0; rest &= rest - 1) {
    const int square = std::countr_zero(rest);
    const U64 flips = K::flips(player, opponent, square);
    leaves += count<K>(opponent & ~flips, player | flips | square_bit(square), depth - 1);
  }
  return leaves;
}

template <class K>
std::uint64_t perft_with(const Othello& position, int depth) {
  if (depth == 0 || position.game_over) return 1;
  return count<K>(player_discs(position), opponent_discs(position), depth);
}

}  // namespace

std::uint64_t perft(const Othello& position, int depth, Kernel kernel) {
  switch (resolve_kernel(kernel)) {
    default:
      return perft_with<kernels::Portable>(position, depth);
  }
}
