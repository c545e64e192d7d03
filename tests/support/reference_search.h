// Plain searches to check the engine's against, deliberately without a table or any ordering,
// and seeded random positions to check them on.
#pragma once

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

#include "move_choice.h"
#include "rules.h"
#include "search.h"

namespace reference {

inline int empties(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

// The final disc difference for the side to move.
inline int mover_score(const Othello& position) {
  const int black_ahead = final_disc_difference(position);
  return (position.ply_count & 1) ? -black_ahead : black_ahead;
}

// The value of `position` for the side to move by trying every line to the end.
inline int minimax(const Othello& position) {
  if (position.game_over) return mover_score(position);
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    return -minimax(after);
  }
  int best = -kSquareCount;
  for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
    Othello after = position;
    play(&after, std::countr_zero(moves));
    best = std::max(best, -minimax(after));
  }
  return best;
}

// minimax() by plain alpha-beta: fast enough for 12 empty squares.
inline int exact_alpha_beta(const Othello& position, int alpha, int beta) {
  if (position.game_over) return mover_score(position);
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    return -exact_alpha_beta(after, -beta, -alpha);
  }
  for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
    Othello after = position;
    play(&after, std::countr_zero(moves));
    alpha = std::max(alpha, -exact_alpha_beta(after, -beta, -alpha));
    if (alpha >= beta) break;
  }
  return alpha;
}

// The exact value for the side to move, by exact_alpha_beta() with a full window.
inline int exact_value(const Othello& position) {
  return exact_alpha_beta(position, -kSquareCount, kSquareCount);
}

// The midgame value of `position` by trying every line `depth` plies deep with the search's
// evaluation; a pass takes no ply, and a finished game scores as the search scores it.
inline int negamax(const Othello& position, int depth) {
  if (position.game_over) return search::finished_game_score(mover_score(position));
  if (depth == 0) return search::evaluate(player_discs(position), opponent_discs(position));
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    return -negamax(after, depth);
  }
  int best = -2 * search::kWinScore;
  for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
    Othello after = position;
    play(&after, std::countr_zero(moves));
    best = std::max(best, -negamax(after, depth - 1));
  }
  return best;
}

// Positions with `empty` empty squares from seeded random games where the side to move has a
// legal square, or, when `passing`, where it must pass.
inline std::vector<Othello> random_positions(int empty, int wanted, unsigned seed,
                                             bool passing = false) {
  std::mt19937 random(seed);
  std::vector<Othello> found;
  while (static_cast<int>(found.size()) < wanted) {
    Othello position = kStartPosition;
    while (!position.game_over && empties(position) > empty) {
      play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
    }
    if (!position.game_over && must_pass(position) == passing && empties(position) == empty) {
      found.push_back(position);
    }
  }
  return found;
}

}  // namespace reference
