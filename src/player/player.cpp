#include "player.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "move_choice.h"
#include "search.h"

namespace {

// Static storage: the table costs no memory until a search first touches it, so level 0 stays as
// light as ever.
search::TranspositionTable table;

// Each level solves exactly from this many more empty squares than twice its depth.
constexpr int kExactEmptiesBase = 4;
constexpr int kExactEmptiesPerLevel = 2;
// No level solves more empty squares than this, which keeps every move within seconds.
constexpr int kMaxExactEmpties = 20;

constexpr int kMsPerSecond = 1000;

// The share of the clock one move may use: the clock spread over the moves the side still has to
// play, with one move in reserve.
std::int64_t move_budget_ms(Clock clock, int empties) {
  if (clock.seconds_left < 0) return search::kNoBudget;
  const int own_moves_left = (empties + 1) / 2;
  return static_cast<std::int64_t>(clock.seconds_left) * kMsPerSecond / (own_moves_left + 1);
}

int empty_squares(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

}  // namespace

int choose_move(const Othello& position, int level, Clock clock) {
  if (level == kRandomLevel) {
    return random_square(legal_squares(position), [] { return std::rand(); });
  }
  if (legal_squares(position) == 0) return -1;
  return search::best_move(position, level_limits(level, position, clock), &table).move;
}

search::Limits level_limits(int level, const Othello& position, Clock clock) {
  search::Limits limits;
  limits.depth = level;
  limits.exact_empties =
      std::min(kExactEmptiesBase + kExactEmptiesPerLevel * level, kMaxExactEmpties);
  limits.budget_ms = move_budget_ms(clock, empty_squares(position));
  return limits;
}

search::Result search_position(const Othello& position, const search::Limits& limits) {
  search::Result result;
  if (position.game_over) {
    const int black_ahead = final_disc_difference(position);
    const int discs = (position.ply_count & 1) ? -black_ahead : black_ahead;
    result.exact = empty_squares(position) <= limits.exact_empties;
    result.score = result.exact ? discs : search::finished_game_score(discs);
    return result;
  }
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    result = search_position(after, limits);
    result.move = kPass;
    result.score = -result.score;
    return result;
  }
  if (limits.depth == 0 && empty_squares(position) > limits.exact_empties) {
    result.score = search::evaluate(player_discs(position), opponent_discs(position));
    result.nodes = 1;
    return result;
  }
  return search::best_move(position, limits, &table);
}

double score_in_discs(const search::Result& result) {
  if (result.exact) return result.score;
  // A game that ends within the horizon scores kWinScore beyond its disc difference.
  if (result.score > search::kWinScore) return result.score - search::kWinScore;
  if (result.score < -search::kWinScore) return result.score + search::kWinScore;
  return static_cast<double>(result.score) / search::kUnitsPerDisc;
}
