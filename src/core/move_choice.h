// Choosing the engine's move.
#pragma once

#include <bit>
#include <chrono>

#include "rules.h"

// The square of move ordinal (draw mod number of squares) among `squares`, counting from a1
// upward, from exactly one call of `draw`; -1, without a draw, when `squares` is empty (a pass
// is due or the game is over).
template <class Draw>
int random_square(U64 squares, Draw&& draw) {
  if (squares == 0) return -1;
  const unsigned drawn = static_cast<unsigned>(draw());
  return nth_square(squares, drawn % static_cast<unsigned>(std::popcount(squares)));
}

// A seed for the move choice from the clock in nanoseconds: two engines reset at nearly the same
// moment (the two sides of a match, or the two games of a colour-swapped pair) still draw
// different numbers.
inline unsigned clock_seed() {
  return static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count());
}
