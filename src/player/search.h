// The search: iterative-deepening principal-variation search over the rules core, with a
// transposition table, a small evaluation and an exact endgame solver. Positions are searched as
// (player, opponent) disc pairs; nothing here touches the game record.
#pragma once

#include <cstdint>

#include "pattern_eval.h"
#include "rules.h"

namespace search {

// Scores of the midgame search, from the side to move: the evaluation stays well inside
// ±kWinScore, and a finished game scores kWinScore plus its disc difference for the winner (so
// any win beats any unfinished position), 0 for a draw. Exact solves score disc differences only.
constexpr int kWinScore = 10000;

// Evaluation units worth one disc of the final difference, for showing a score in discs (the
// search itself never needs it): the evaluation is fitted in these units.
constexpr int kUnitsPerDisc = pattern_eval::kUnitsPerDisc;

// No clock: search to the full depth.
constexpr std::int64_t kNoBudget = -1;

struct Limits {
  int depth = 1;          // midgame plies
  int exact_empties = 0;  // solve exactly when this many empty squares or fewer remain
  // Milliseconds the search may take, or kNoBudget. The search stops deepening once half of it is
  // gone and abandons an iteration that would overrun it.
  std::int64_t budget_ms = kNoBudget;
};

struct Result {
  int move = kPass;  // the square chosen, or kPass when the side to move has none
  int score = 0;     // disc difference when exact, else in midgame units
  int depth = 0;     // midgame plies of the last finished iteration
  bool exact = false;
  std::uint64_t nodes = 0;
};

// A fixed-size table of searched positions, keyed by the whole position so that a hit is never a
// collision. Each search starts a new generation and ignores older entries, which makes the result
// depend on the position and the limits alone. About 24 MB: give it static storage or the heap.
struct TranspositionTable {
  struct Entry {
    U64 player;
    U64 opponent;
    std::int16_t score;
    std::int8_t move;    // best or refuting square, or kPass when unknown
    std::int8_t depth;   // plies searched below, or the empty squares for an exact entry
    std::uint8_t bound;  // which side of the true score `score` lies on
    bool exact;          // scored in discs by the solver
    std::uint16_t generation;
  };
  static constexpr int kIndexBits = 20;
  static constexpr std::size_t kEntries = std::size_t{1} << kIndexBits;
  // Value-initialised however the table is made, so that no entry matches before it is stored.
  Entry entries[kEntries] = {};
  std::uint16_t generation = 0;
};

// The best move of the side to move in `position` within `limits`. `table` is the search's scratch
// memory. The same position and limits without a budget always give the same result.
Result best_move(const Othello& position, const Limits& limits, TranspositionTable* table);

// The exact value of `position` for the side to move (final disc difference, empty squares to the
// winner) and the best move, as best_move with every empty square solved.
Result solve(const Othello& position, TranspositionTable* table);

// The evaluation of the midgame search for `player` to move against `opponent`.
int evaluate(U64 player, U64 opponent);

// A finished game with `discs` the final disc difference for the side to move, in midgame units.
int finished_game_score(int discs);

}  // namespace search
