// Choosing the engine's move: the random choice at level 0 and the search above it. This is the
// one place genmove asks; another way of choosing moves plugs in here.
#pragma once

#include "rules.h"
#include "search.h"

constexpr int kRandomLevel = 0;
constexpr int kMaxLevel = 10;

// The controller's clock for the side to move, in whole seconds as time_left gives it; a negative
// value means no clock.
struct Clock {
  int seconds_left = -1;
};

// The square to play for the side to move in `position` at `level` (kRandomLevel to kMaxLevel),
// or -1 when a pass is due or the game is over. Level 0 draws one legal square with exactly one
// call of std::rand(). Higher levels search `level` plies in the midgame and solve the last
// squares exactly; without a clock the same position and level always give the same square.
int choose_move(const Othello& position, int level, Clock clock);

// The search limits of `level` (1 to kMaxLevel) for `position` with `clock`: `level` plies in the
// midgame, an exact solve once few enough squares are empty.
search::Limits level_limits(int level, const Othello& position, Clock clock = {});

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
