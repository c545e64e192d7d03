// Endgame problems in the exchange format of engine authors: one position a line, the 64 squares
// a1, b1, .., h1, a2, .., h8 as X (Black), O (White) or - (empty), a space, the side to move (X or
// O), then optionally "; MOVE:SCORE" pairs giving the exact value of each move for the side to
// move.
#pragma once

#include <string>
#include <vector>

#include "rules.h"

struct MoveValue {
  int square;
  int score;
};

struct Problem {
  Othello position;
  std::vector<MoveValue> values;  // as given, possibly none
};

// Reads `line` into *problem. Returns an empty string, or what is wrong with the line.
std::string parse_problem(const std::string& line, Problem* problem);

// The best of the given values; meaningful only when some are given.
int best_value(const Problem& problem);
