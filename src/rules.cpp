/*
 * Applies Othello moves to a position held as two bitboards and scores finished boards. A move is
 * checked against the legal set stored in the position. Playing it stores the set for the next
 * side, so a position needs a current set before each move.
 */
#include "rules.h"

#include "kernels.h"

namespace {

// Plays `move` with kernel K; see play().
template <class K>
MoveResult play_with(Othello* position, int move) {
  if (position->game_over) return MoveResult::kRefused;
  U64 player = player_discs(*position);
  U64 opponent = opponent_discs(*position);
  if (must_pass(*position)) {
    if (move != kPass) return MoveResult::kRefused;
  } else {
    if (move < 0 || move >= kSquareCount || (position->legal & square_bit(move)) == 0) {
      return MoveResult::kRefused;
    }
    // The flips come from the boards as they were before the move, so they are found before either
    // board changes.
    const U64 flips = K::flips(player, opponent, move);
    player |= square_bit(move) | flips;
    opponent &= ~flips;
    const bool white_moved = position->ply_count & 1;
    position->black = white_moved ? opponent : player;
    position->white = white_moved ? player : opponent;
  }

  position->ply_count = (position->ply_count + 1) % 2;
  // The roles swap here: the side that was waiting is now to move.
  position->legal = K::legal(opponent, player);
  if (position->legal != 0) return MoveResult::kPlayed;
  // The side now to move is stuck: either the mover can go again after a pass, or nobody can.
  if (K::legal(player, opponent) != 0) {
    position->legal = kPassMarker;
    return MoveResult::kForcedPass;
  }
  position->game_over = true;
  return MoveResult::kGameOver;
}

}  // namespace

bool simd_supported() { return false; }

Kernel resolve_kernel(Kernel kernel) {
  if (kernel != Kernel::kAuto) return kernel;
  return simd_supported() ? Kernel::kSimd : Kernel::kPortable;
}

U64 legal_moves(U64 player, U64 opponent, Kernel) {
  return kernels::Portable::legal(player, opponent);
}

U64 flipped_discs(U64 player, U64 opponent, int square, Kernel) {
  return kernels::Portable::flips(player, opponent, square);
}

MoveResult play(Othello* position, int move, Kernel) {
  return play_with<kernels::Portable>(position, move);
}

int final_disc_difference(const Othello& position) {
  const int black = std::popcount(position.black);
  const int white = std::popcount(position.white);
  const int empty = kSquareCount - black - white;
  // Empty squares go to the winner: 40 black, 20 white and 4 empty give 24.
  if (black > white) return black - white + empty;
  if (white > black) return black - white - empty;
  return 0;
}

int nth_square(U64 set, unsigned rank) {
  // Each round clears the lowest set bit: with squares 1, 2 and 4, rank 1 gives 2 and rank 3 gives
  // -1.
  for (; rank > 0 && set != 0; --rank) set &= set - 1;
  return set == 0 ? -1 : std::countr_zero(set);
}
