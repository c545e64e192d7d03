// The search: iterative-deepening principal-variation search over the rules core, with a
// transposition table, a small evaluation and an exact endgame solver. Positions are searched as
// (player, opponent) disc pairs; nothing here touches the game record. Both the search and the
// solver run on the rule kernel chosen at run time (the fastest this processor runs, unless the
// caller names one).
#pragma once

#include <cstddef>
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
  // gone and abandons an iteration that would overrun it; it starts no exact solve that
  // solve_fits_budget() says would overrun it.
  std::int64_t budget_ms = kNoBudget;
  // Plies (1 or more) searched whatever the budget: no iteration up to this depth is cut short.
  int min_depth = 1;
  Kernel kernel = Kernel::kAuto;  // the rule code to run on
};

// What an exact solve finds out: the final disc difference, or only whether the side to move
// wins, draws or loses (a null-window search, several times faster).
enum class Goal { kDiscs, kWinLossDraw };

struct SolveLimits {
  Goal goal = Goal::kDiscs;
  std::int64_t budget_ms = kNoBudget;  // an unfinished solve answers exact == false
  Kernel kernel = Kernel::kAuto;
};

struct Result {
  int move = kPass;  // the square chosen, or kPass when the side to move has none
  // Disc difference when exact, else in midgame units; for Goal::kWinLossDraw +1, 0 or -1.
  int score = 0;
  int depth = 0;  // midgame plies of the last finished iteration
  bool exact = false;
  std::uint64_t nodes = 0;
};

// A fixed-size table of searched positions, keyed by the whole position so that a hit is never a
// collision. Each search starts a new generation and ignores older entries, which makes the result
// depend on the position and the limits alone. Its 24 MB are taken when the first search starts,
// so a table that no search uses costs no memory.
class TranspositionTable {
 public:
  struct Entry {
    U64 player;
    U64 opponent;
    std::int16_t score;
    std::int8_t move;    // best or refuting square, or kPass when unknown
    std::int8_t depth;   // plies searched below, or the empty squares for an exact entry
    std::uint8_t bound;  // which side of the true score `score` lies on: a Bound
    bool exact;          // scored in discs by the solver
    std::uint16_t generation;
  };
  enum Bound : std::uint8_t { kUpper, kLower, kExactBound };
  static constexpr int kIndexBits = 20;
  static constexpr std::size_t kEntries = std::size_t{1} << kIndexBits;

  TranspositionTable() = default;
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;
  ~TranspositionTable();

  // Starts the generation of a new search, taking the memory first if need be. Entries of earlier
  // generations never match.
  void start_generation();
  std::uint16_t generation() const { return generation_; }

  // The one entry that may hold `player` to move against `opponent`; once a generation started.
  Entry& slot(U64 player, U64 opponent);

 private:
  void* memory_ = nullptr;
  Entry* entries_ = nullptr;
  std::uint16_t generation_ = 0;
};

// The best move of the side to move in `position` within `limits`. `table` is the search's scratch
// memory. The same position and limits without a budget always give the same result.
Result best_move(const Othello& position, const Limits& limits, TranspositionTable* table);

// The exact value of `position` for the side to move (final disc difference, empty squares to the
// winner, or with Goal::kWinLossDraw its sign) and a best move. Without a budget it always
// finishes; out of time it answers exact == false and no move.
Result solve(const Othello& position, TranspositionTable* table, const SolveLimits& limits = {});

// Whether an exact solve of a position with `empties` empty squares is expected to finish within
// `budget_ms` (kNoBudget: always) on a slow machine. best_move starts no solve that does not fit.
bool solve_fits_budget(int empties, std::int64_t budget_ms);

// The evaluation of the midgame search for `player` to move against `opponent`: the one function
// the search calls to score an unfinished position at its horizon.
int evaluate(U64 player, U64 opponent);

// A finished game with `discs` the final disc difference for the side to move, in midgame units.
int finished_game_score(int discs);

}  // namespace search
