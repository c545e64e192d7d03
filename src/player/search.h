// The search: iterative-deepening principal-variation search over the rules core, with a
// transposition table, a small evaluation and an exact endgame solver. Positions are searched as
// (player, opponent) disc pairs; nothing here touches the game record. Both the search and the
// solver run on the rule kernel chosen at run time (the fastest this processor runs, unless the
// caller names one).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "pattern_eval.h"
#include "rules.h"
#include "selectivity.h"
#include "transposition_table.h"

namespace search {

// Scores of the midgame search, from the side to move: the evaluation stays well inside
// ±kWinScore, and a finished game scores kWinScore plus its disc difference for the winner (so
// any win beats any unfinished position), 0 for a draw. Exact solves score disc differences only.
constexpr int kWinScore = 10000;

// Evaluation units worth one disc of the final difference, for showing a score in discs (the
// search itself never needs it): the evaluation is fitted in these units.
constexpr int kUnitsPerDisc = pattern_eval::kUnitsPerDisc;

// The most threads a search, or a tool's work, runs on.
constexpr int kMaxThreads = 64;

// No clock: search to the full depth.
constexpr std::int64_t kNoBudget = -1;

struct Result;

struct Limits {
  int depth = 1;          // midgame plies
  int exact_empties = 0;  // solve exactly when this many empty squares or fewer remain
  // Milliseconds the search may take, or kNoBudget. The search stops deepening once half of it is
  // gone and abandons an iteration that would overrun it; it starts no exact solve that
  // solve_fits_budget() says would overrun it, and then a win/loss/draw solve where that fits.
  std::int64_t budget_ms = kNoBudget;
  // Plies (1 or more) searched whatever the budget: no iteration up to this depth is cut short.
  int min_depth = 1;
  // On a budget, when the search does not solve: the plies it may go on to after `depth` while
  // less than half of the budget is gone (at most `depth` when smaller). Without a budget the
  // search stops at `depth`.
  int spare_depth = 0;
  Kernel kernel = Kernel::kAuto;  // the rule code to run on
  int threads = 1;                // one is deterministic; more share the table
  // The confidence level (selectivity.h) at which the midgame search cuts nodes by Multi-ProbCut;
  // selectivity::kExact cuts none. The exact solve is exact whatever it is.
  int selectivity = selectivity::kExact;
  // When set, and once it holds true (from another thread), the search ends as soon as it can,
  // as it does out of time: with the deepest iteration finished; the first ply always finishes.
  const std::atomic<bool>* stop = nullptr;
  // Called by the first thread after each midgame iteration it finishes and after the exact
  // solve, with what the search has found then (the nodes the first thread's so far): a front
  // end reports the search as it runs. The table holds that iteration's line of play.
  std::function<void(const Result&)> on_iteration;
};

// What an exact solve finds out: the final disc difference, or only whether the side to move
// wins, draws or loses (a null-window search, several times faster).
enum class Goal { kDiscs, kWinLossDraw };

// What a solve has found at the end of one of its confidence levels.
struct LevelReport {
  int confidence = 100;  // percent: below 100 a selective search's guess, at 100 exact
  int move = kPass;
  int score = 0;
  std::uint64_t nodes = 0;  // of the thread that finished the level, from the start of the solve
};

// What one thread did in a solve: its nodes, and the part of the solve's time it spent not
// searching (the helpers wait while the first thread estimates the score, and after they stop).
struct ThreadReport {
  std::uint64_t nodes = 0;
  double idle_seconds = 0;
};

// More empty squares than a position holds: a solve's threshold that is never reached.
constexpr int kNeverEmpties = kSquareCount + 1;
// From this many empty squares on, a solve first guesses at the lowest confidence level.
constexpr int kEstimateEmpties = 22;

struct SolveLimits {
  Goal goal = Goal::kDiscs;
  std::int64_t budget_ms = kNoBudget;  // an unfinished solve answers exact == false
  Kernel kernel = Kernel::kAuto;
  int threads = 1;
  // From this many empty squares on, the solve searches at every selective confidence level in
  // turn, each seeding the next with its table and its score, before the exact search. None by
  // default: on the standard problems of up to 26 empty squares they cost more than they saved.
  int presearch_empties = kNeverEmpties;
  // From this many empty squares on, below presearch_empties, the solve searches at the lowest
  // confidence level alone before the exact search: its score starts the exact search's null
  // windows far nearer the truth than a midgame estimate, and its table entries give the exact
  // search its first moves.
  int estimate_empties = kEstimateEmpties;
  // Called after each level, the exact one included, by the first thread to finish it (one call
  // at a time, the levels in order).
  std::function<void(const LevelReport&)> on_level;
  // Called at the end of the solve with each thread's figures, the solving thread's first.
  std::function<void(const std::vector<ThreadReport>&)> on_threads;
};

struct Result {
  int move = kPass;  // the square chosen, or kPass when the side to move has none
  // Disc difference when exact, else in midgame units; for Goal::kWinLossDraw +1, 0 or -1.
  int score = 0;
  int depth = 0;  // midgame plies of the last finished iteration
  bool exact = false;
  std::uint64_t nodes = 0;
};

// The best move of the side to move in `position` within `limits`. `table` is the search's scratch
// memory. The same position and limits without a budget always give the same result.
Result best_move(const Othello& position, const Limits& limits, TranspositionTable* table);

// The exact value of `position` for the side to move (final disc difference, empty squares to the
// winner, or with Goal::kWinLossDraw its sign) and a best move. Without a budget it always
// finishes; out of time it answers exact == false and no move.
Result solve(const Othello& position, TranspositionTable* table, const SolveLimits& limits = {});

// The line of `move`, the move a search of `position` answered: the move, then those that the table
// holds from the position after it on as best for their side, from the last search that used it,
// up to the end of the game or to a position it does not hold. It starts with the move even where
// another thread stored an equal move (or none) for `position` itself; empty when `move` cannot be
// played there (kPass where the side to move must pass).
std::vector<int> principal_variation(const Othello& position, int move,
                                     const TranspositionTable& table);

// Whether a solve for `goal` of a position with `empties` empty squares is expected to finish
// within `budget_ms` (kNoBudget: always) on `threads` threads of a slow machine. best_move starts
// no solve that does not fit: where the exact solve does not but a win/loss/draw one does, it
// solves for that after its midgame iterations and plays a winning or drawing move it proves.
bool solve_fits_budget(int empties, std::int64_t budget_ms, int threads = 1,
                       Goal goal = Goal::kDiscs);

// The evaluation of the midgame search for `player` to move against `opponent`: the one function
// the search calls to score an unfinished position at its horizon.
int evaluate(U64 player, U64 opponent);

// A finished game with `discs` the final disc difference for the side to move, in midgame units.
int finished_game_score(int discs);

}  // namespace search
