// The rules of Othello as pure functions over plain values: no streams, no globals, no hidden
// state. The engine, perft, the match runner's referee, the search and the tests all play through
// this one copy of the rules.
#pragma once

#include <bit>
#include <cstdint>

#include "bitboard.h"
#include "kernel_choice.h"

// A position. Plain data, so that callers can copy it freely.
struct Othello {
  std::int32_t ply_count;  // side to move: 0 = Black, 1 = White
  std::int32_t playyer;
  bool game_over;  // neither side has a legal square
  U64 black;
  U64 white;
  U64 legal;  // legal squares of the side to move, or kPassMarker
};

// `legal` with every bit set: the side to move has no square while the other side has one, so
// its next move is a pass.
constexpr U64 kPassMarker = ~U64{0};

// The start position: Black on e4 d5, White on d4 e5, Black to move with d3 c4 f5 e6.
constexpr U64 kStartBlack = 0x0000000810000000;
constexpr U64 kStartWhite = 0x0000001008000000;
constexpr U64 kStartLegal = 0x0000102004080000;
static_assert(kStartBlack == (square_bit(28) | square_bit(35)), "e4 d5");
static_assert(kStartWhite == (square_bit(27) | square_bit(36)), "d4 e5");
static_assert(kStartLegal == (square_bit(19) | square_bit(26) | square_bit(37) | square_bit(44)),
              "d3 c4 f5 e6");

constexpr Othello kStartPosition = {0, 0, false, kStartBlack, kStartWhite, kStartLegal};

// The move that passes, for play().
constexpr int kPass = -1;

// Empty squares where `player` may place a disc against `opponent`.
U64 legal_moves(U64 player, U64 opponent, Kernel kernel = Kernel::kAuto);

// The opponent discs that a disc of `player` placed on the empty `square` brackets, in every
// direction: empty when the square is not a legal move. For an occupied square the result means
// nothing.
U64 flipped_discs(U64 player, U64 opponent, int square, Kernel kernel = Kernel::kAuto);

// Disc boards of the side to move and of its opponent.
constexpr U64 player_discs(const Othello& position) {
  return (position.ply_count & 1) ? position.white : position.black;
}
constexpr U64 opponent_discs(const Othello& position) {
  return (position.ply_count & 1) ? position.black : position.white;
}

constexpr bool must_pass(const Othello& position) { return position.legal == kPassMarker; }

// The legal squares of the side to move as a plain set: empty when it must pass or the game is
// over.
constexpr U64 legal_squares(const Othello& position) {
  return must_pass(position) ? 0 : position.legal;
}

enum class MoveResult {
  kPlayed,      // the other side is to move and has a legal square
  kRefused,     // not a legal move here; the position is unchanged
  kForcedPass,  // played; the other side has no square, so its next move is a pass
  kGameOver,    // played; neither side can move
};

// Plays `move` (a square index, or kPass) for the side to move: flips every bracketed run, hands
// the turn over and settles a forced pass or the end of the game. A square that is not legal, a
// pass while a square is legal, a square while a pass is due and any move after the end are
// refused and change nothing.
MoveResult play(Othello* position, int move, Kernel kernel = Kernel::kAuto);

// The position with these discs and `side` to move (0 = Black, 1 = White), its legal squares, a
// pass due and the end of the game settled as play() settles them.
Othello position_from_discs(U64 black, U64 white, int side);

// Discs of Black minus discs of White, with the empty squares going to the side ahead, as game
// records and endgame solvers count a finished game.
int final_disc_difference(const Othello& position);

// The square of rank `rank` among the set bits of `set` (lowest square first), or -1 when `set`
// has fewer bits.
int nth_square(U64 set, unsigned rank);

// How many squares of `set` lie below `square`: the move ordinal of a legal square.
inline int move_ordinal(U64 set, int square) {
  return std::popcount(set & (square_bit(square) - 1));
}
