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

search::Limits level_limits(int level, Clock clock, int empties) {
  search::Limits limits;
  limits.depth = level;
  limits.exact_empties =
      std::min(kExactEmptiesBase + kExactEmptiesPerLevel * level, kMaxExactEmpties);
  limits.budget_ms = move_budget_ms(clock, empties);
  return limits;
}

}  // namespace

int choose_move(const Othello& position, int level, Clock clock) {
  if (level == kRandomLevel) {
    return random_square(legal_squares(position), [] { return std::rand(); });
  }
  if (legal_squares(position) == 0) return -1;
  const int empties = kSquareCount - std::popcount(position.black | position.white);
  return search::best_move(position, level_limits(level, clock, empties), &table).move;
}
