// Choosing the engine's move: the random choice at level 0 and the search above it. This is the
// one place genmove asks; another way of choosing moves plugs in here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules.h"
#include "search.h"

constexpr int kRandomLevel = 0;
constexpr int kMaxLevel = 10;

// The controller's clock for the side to move. A clock at or below zero has no time left: the
// engine still plays, at once; only a clock that is not running leaves the search unbounded.
struct Clock {
  bool running = false;
  std::int64_t left_ms = 0;  // what the side may use from now on, this move's share included
  int moves_to_go = 0;       // own moves it must last, this one included; 0: the rest of the game
  std::int64_t increment_ms = 0;  // added before each later own move, when the protocol tells it
};

// Never planned, whatever the clock: the pipe both ways, the process switch, and a loaded
// machine's pauses between the controller's clock and the search's.
constexpr std::int64_t kClockReserveMs = 50;

// The milliseconds the search may take on a move at `empties` empty squares when the level solves
// exactly from `exact_empties` on, or search::kNoBudget without a clock; 0 when the clock holds
// no more than the reserve. The clock is spread over
// the moves up to the exact solve, which gets a share of its own, less in the opening; the moves
// after the solve cost next to nothing, so nothing is kept for them.
std::int64_t move_budget_ms(const Clock& clock, int empties, int exact_empties);

// What every later search may use: `threads` threads (1 keeps every search deterministic) and a
// transposition table of `hash_megabytes`, whose memory is taken now (untouched, so that it costs
// no page before a search stores into it). False, changing nothing, when the system gives no
// table of that size. Not while a search runs.
using search::kMaxThreads;
constexpr int kMaxHashMegabytes = 1 << 16;
bool set_search_resources(int threads, std::size_t hash_megabytes);

// The confidence level (selectivity.h) at which the midgame search cuts by Multi-ProbCut. On a
// clock depth is what the time buys, and cuts buy it: the lowest level, 73%, beat the higher ones
// and no cut (docs/performance.md, the figures behind the constants). Without a clock a level
// searches its own plies, uncut.
constexpr int kClockSelectivity = 0;
// set_selectivity()'s default: kClockSelectivity on a clock, none without.
constexpr int kSelectivityByClock = -1;
// The level every later search cuts at, clock or not, or kSelectivityByClock. Not while a search
// runs.
void set_selectivity(int level);

// The square to play for the side to move in `position` at `level` (kRandomLevel to kMaxLevel),
// or -1 when a pass is due or the game is over. Level 0 draws one legal square with exactly one
// call of std::rand() and ignores the clock. Higher levels search `level` plies in the midgame and
// solve the last squares exactly; on a clock within move_budget_ms(), and deeper where the budget
// leaves time over. Without a clock the same position and level always give the same square.
int choose_move(const Othello& position, int level, const Clock& clock);

// Whatever the clock, even one with no time left, a move gets this much search: these plies in
// the midgame and the exact solves of at most this many empty squares, within what the level
// searches. Neither costs a millisecond of processor time on a busy slow machine
// (docs/performance.md, the figures behind the constants).
constexpr int kFloorDepth = 4;
constexpr int kFloorExactEmpties = 10;

// The search limits of `level` (1 to kMaxLevel) for `position` with `clock`: `level` plies in the
// midgame, an exact solve once few enough squares are empty, and on a clock move_budget_ms() with
// the floor above, and the spare depth and solves that the budget's time left over may buy.
search::Limits level_limits(int level, const Othello& position, const Clock& clock = {});

// What the search makes of `position` within `limits`, from the side to move, in the search's own
// scratch memory: search::best_move, also where a pass is due (the move is kPass, the score the
// reply's negated at the same depth, since a pass fills no square) or the game is over (the
// final disc difference, exact within `limits.exact_empties`, else in midgame units as the search
// scores a finished game). At depth 0 the score is the evaluation, or the exact value within
// `limits.exact_empties`.
search::Result search_position(const Othello& position, const search::Limits& limits);

// The score of `result` in discs for the side to move: an exact score or a finished game as it
// is, an evaluation scaled by the units the evaluation gives a disc.
double score_in_discs(const search::Result& result);
