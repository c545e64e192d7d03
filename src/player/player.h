// Choosing the engine's move: the random choice at level 0 and the search above it. This is the
// one place genmove asks; another way of choosing moves plugs in here.
#pragma once

#include "rules.h"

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
