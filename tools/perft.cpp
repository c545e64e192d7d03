#include "perft.h"

std::uint64_t perft(Vesk& rules, const Othello& position, int depth) {
  if (depth == 0 || position.game_over) return 1;
  const bool     must_pass = position.legal == kPassMarker;
  const unsigned moves     = must_pass ? 1 : Vesk::CountBits(position.legal);
  // One ply from the end every move is a leaf, so the moves need only be counted.
  if (depth == 1) return moves;
  std::uint64_t leaves = 0;
  for (unsigned ordinal = 0; ordinal < moves; ++ordinal) {
    Othello child = position;
    rules.MakeMove(&child, static_cast<int>(ordinal));
    leaves += perft(rules, child, depth - 1);
  }
  return leaves;
}
