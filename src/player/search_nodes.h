// What the nodes of both searches share: the bounds of their scores, finished games, the table's
// entries as a node reads and stores them, and the board's quadrants.
#pragma once

#include <bit>
#include <cstdint>

#include "rules.h"
#include "search.h"
#include "transposition_table.h"

namespace search {

// Beyond every score either search can return.
constexpr int kInfinity = 2 * kWinScore;

// No position has more legal squares than empty squares.
constexpr int kMaxMoves = kSquareCount;

using Entry = TranspositionTable::Entry;
using Bound = TranspositionTable::Bound;

inline int count(U64 board) { return std::popcount(board); }

// The final disc difference for `player`, empty squares to the winner.
inline int final_score(U64 player, U64 opponent) {
  return final_disc_difference({0, 0, true, player, opponent, 0});
}

// A finished game in midgame units.
inline int midgame_final_score(U64 player, U64 opponent) {
  return finished_game_score(final_score(player, opponent));
}

// Whether `entry`, searched deep enough at confidence level `level` or above, settles the score
// within (alpha, beta).
inline bool cuts_off(const Entry& entry, int level, int alpha, int beta) {
  if (entry.selectivity < level) return false;
  return entry.bound == TranspositionTable::kExactBound ||
         (entry.bound == TranspositionTable::kLower && entry.score >= beta) ||
         (entry.bound == TranspositionTable::kUpper && entry.score <= alpha);
}

// Stores a fail-soft result `best` of a search with window (alpha, beta) at confidence level
// `level`: the bound comes from the window the node was given, not from one its own moves raised.
inline void store(TranspositionTable& table, U64 player, U64 opponent, int depth, bool exact,
                  int level, int alpha, int beta, int best, int best_square) {
  Entry entry;
  entry.score = static_cast<std::int16_t>(best);
  entry.move = static_cast<std::int8_t>(best_square);
  entry.depth = static_cast<std::int8_t>(depth);
  entry.bound = best <= alpha  ? TranspositionTable::kUpper
                : best >= beta ? TranspositionTable::kLower
                               : TranspositionTable::kExactBound;
  entry.exact = exact;
  entry.selectivity = static_cast<std::uint8_t>(level);
  entry.generation = table.generation();
  table.store(player, opponent, entry);
}

// The four quadrants of the board.
inline constexpr U64 kQuadrants[] = {0x000000000F0F0F0F, 0x00000000F0F0F0F0, 0x0F0F0F0F00000000,
                                     0xF0F0F0F000000000};

// The squares of the quadrants that hold an odd number of `empty` squares: a move there tends to
// leave the last move of its quadrant to the mover.
inline U64 odd_quadrants(U64 empty) {
  U64 odd = 0;
  for (U64 quadrant : kQuadrants) {
    if (count(empty & quadrant) & 1) odd |= quadrant;
  }
  return odd;
}

}  // namespace search
