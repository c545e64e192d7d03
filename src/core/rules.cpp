#include "rules.h"

#include "kernels.h"

namespace {

// Plays `move` with kernel K; see play(). Always inlined, so that each kernel's entry point below
// compiles it for that kernel's processor.
template <class K>
[[gnu::always_inline]] inline MoveResult play_with(Othello* position, int move) {
  if (position->game_over) return MoveResult::kRefused;
  U64 player = player_discs(*position);
  U64 opponent = opponent_discs(*position);
  if (must_pass(*position)) {
    if (move != kPass) return MoveResult::kRefused;
  } else {
    if (move < 0 || move >= kSquareCount || (position->legal & square_bit(move)) == 0) {
      return MoveResult::kRefused;
    }
    // After the move; `player` still names the side that moved.
    const Sides next = after_move(player, opponent, K::flips(player, opponent, move), move);
    player = next.opponent;
    opponent = next.player;
    const bool white_moved = position->ply_count & 1;
    position->black = white_moved ? opponent : player;
    position->white = white_moved ? player : opponent;
  }

  position->ply_count = (position->ply_count + 1) % 2;
  // `player` and `opponent` still mean the mover and the other side, so they are swapped here to
  // get the reply's squares. After a pass the discs are unchanged and only the turn moves.
  position->legal = K::legal(opponent, player);
  if (position->legal != 0) return MoveResult::kPlayed;
  // The side now to move is stuck: either the mover can go again after a pass, or nobody can.
  if (K::legal(player, opponent) != 0) {
    // The turn has already gone to the stuck side, so the caller must still play kPass before the
    // mover can go again.
    position->legal = kPassMarker;
    return MoveResult::kForcedPass;
  }
  position->game_over = true;
  return MoveResult::kGameOver;
}

// play() on kernel K: one entry point per kernel, each for its kernel's processor.
template <class K>
MoveResult play_on(Othello* position, int move);

template <>
MoveResult play_on<kernels::Portable>(Othello* position, int move) {
  return play_with<kernels::Portable>(position, move);
}

#ifdef VESK_SIMD_KERNEL
template <>
VESK_AVX2_TARGET MoveResult play_on<kernels::Simd>(Othello* position, int move) {
  return play_with<kernels::Simd>(position, move);
}

template <>
VESK_AVX512_TARGET MoveResult play_on<kernels::Avx512>(Othello* position, int move) {
  return play_with<kernels::Avx512>(position, move);
}
#endif

}  // namespace

U64 legal_moves(U64 player, U64 opponent, Kernel kernel) {
  return with_kernel(kernel, [&](auto k) { return decltype(k)::legal(player, opponent); });
}

U64 flipped_discs(U64 player, U64 opponent, int square, Kernel kernel) {
  return with_kernel(kernel, [&](auto k) { return decltype(k)::flips(player, opponent, square); });
}

MoveResult play(Othello* position, int move, Kernel kernel) {
  return with_kernel(kernel, [&](auto k) { return play_on<decltype(k)>(position, move); });
}

Othello position_from_discs(U64 black, U64 white, int side) {
  // `side` becomes ply_count, whose low bit tells player_discs and opponent_discs which board is
  // whose, so it must be set before the legal squares are computed.
  Othello position = {side, 0, false, black, white, 0};
  position.legal = legal_moves(player_discs(position), opponent_discs(position));
  if (position.legal == 0) {
    const bool other_can_move = legal_moves(opponent_discs(position), player_discs(position)) != 0;
    position.legal = other_can_move ? kPassMarker : 0;
    position.game_over = !other_can_move;
  }
  return position;
}

int final_disc_difference(const Othello& position) {
  const int black = std::popcount(position.black);
  const int white = std::popcount(position.white);
  const int empty = kSquareCount - black - white;
  // With 40 black discs, 20 white and 4 empty squares the result is 24; with the colours reversed
  // it is -24. A tie gives 0 whatever is left empty.
  if (black > white) return black - white + empty;
  if (white > black) return black - white - empty;
  return 0;
}

int nth_square(U64 set, unsigned rank) {
  // Each step clears the lowest set bit. For the start squares 19, 26, 37 and 44, rank 2 drops 19
  // and 26 and yields 37. The test on `set` ends the loop early when the rank is too high.
  for (; rank > 0 && set != 0; --rank) set &= set - 1;
  return set == 0 ? -1 : std::countr_zero(set);
}
