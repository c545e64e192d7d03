/*
 * Applies the rules to bitboards, with the move generation and flipping done by a kernel chosen at
 * run time. Each public entry point passes its request through resolve_kernel and then switches to
 * the matching code, so a kernel the processor lacks is not entered. play() and
 * position_from_discs() leave `legal` in one of three states: a set of squares, kPassMarker when
 * only the other side can move, or 0 together with game_over.
 */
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
    // The range test comes first because square_bit(move) needs a valid index; it also refuses
    // kPass, which is -1, while a square is legal.
    if (move < 0 || move >= kSquareCount || (position->legal & square_bit(move)) == 0) {
      return MoveResult::kRefused;
    }
    const U64 flips = K::flips(player, opponent, move);
    // From the start, Black's d3 (19) flips d4 (27): Black then holds d3, d4, e4 and d5, and White
    // only e5.
    player |= square_bit(move) | flips;
    opponent &= ~flips;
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

MoveResult play_portable(Othello* position, int move) {
  return play_with<kernels::Portable>(position, move);
}

#ifdef VESK_SIMD_KERNEL
VESK_AVX2_TARGET MoveResult play_simd(Othello* position, int move) {
  return play_with<kernels::Simd>(position, move);
}

VESK_AVX512_TARGET MoveResult play_avx512(Othello* position, int move) {
  return play_with<kernels::Avx512>(position, move);
}
#endif

}  // namespace

bool simd_supported() {
#ifdef VESK_SIMD_KERNEL
  // The processor is queried on the first call only; later calls reuse the answer.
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

// An explicit kSimd stays kSimd even where AVX-512 is available, while kAvx512 without support
// drops to kSimd, then to kPortable. In a build without VESK_SIMD_KERNEL both support tests are
// false, so the result is kPortable.
Kernel resolve_kernel(Kernel kernel) {
  if ((kernel == Kernel::kAuto || kernel == Kernel::kAvx512) && avx512_supported()) {
    return Kernel::kAvx512;
  }
  if (kernel != Kernel::kPortable && simd_supported()) return Kernel::kSimd;
  return Kernel::kPortable;
}

U64 legal_moves(U64 player, U64 opponent, Kernel kernel) {
  switch (resolve_kernel(kernel)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return kernels::Avx512::legal(player, opponent);
    case Kernel::kSimd:
      return kernels::Simd::legal(player, opponent);
#endif
    default:
      return kernels::Portable::legal(player, opponent);
  }
}

U64 flipped_discs(U64 player, U64 opponent, int square, Kernel kernel) {
  switch (resolve_kernel(kernel)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return kernels::Avx512::flips(player, opponent, square);
    case Kernel::kSimd:
      return kernels::Simd::flips(player, opponent, square);
#endif
    default:
      return kernels::Portable::flips(player, opponent, square);
  }
}

MoveResult play(Othello* position, int move, Kernel kernel) {
  switch (resolve_kernel(kernel)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return play_avx512(position, move);
    case Kernel::kSimd:
      return play_simd(position, move);
#endif
    default:
      return play_portable(position, move);
  }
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
