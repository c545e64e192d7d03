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
int search_threads = 1;
int search_selectivity = kSelectivityByClock;

// Each level solves exactly from this many more empty squares than twice its depth.
constexpr int kExactEmptiesBase = 4;
constexpr int kExactEmptiesPerLevel = 2;
// Without a clock no level solves more empty squares than this, which keeps every move within
// seconds.
constexpr int kMaxExactEmpties = 20;

// The opening, where a deep search buys least, gets this share of a midgame move's time.
constexpr int kOpeningEmpties = 44;
constexpr std::int64_t kOpeningShareNumerator = 1;
constexpr std::int64_t kOpeningShareDenominator = 2;
// The move that starts the exact solve may take this many midgame moves' time.
constexpr int kSolveMoves = 3;
// With new time to come for later moves, no one move takes more than this part of the clock.
constexpr std::int64_t kMostOfTheClockDenominator = 2;
// On a clock, what a move's share leaves over after the level's own search goes into up to this
// many times the level's plies, or into the exact solve of up to this many more empty squares
// where search::solve_fits_budget says the solve fits.
constexpr int kSpareDepthFactor = 2;
constexpr int kSpareExactEmpties = 4;

int empty_squares(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

}  // namespace

std::int64_t move_budget_ms(const Clock& clock, int empties, int exact_empties) {
  if (!clock.running) return search::kNoBudget;
  const std::int64_t usable = clock.left_ms - kClockReserveMs;
  if (usable <= 0) return 0;
  const int own_moves = (empties + 1) / 2;
  // Nothing is kept when no later move needs this time.
  if (clock.moves_to_go == 1 || own_moves <= 1) return usable;
  // The moves this time must last: those up to the exact solve and the solve's own share, or
  // those of the period when it ends sooner. Once solving, the clock is for the solve: one that
  // fails leaves the next move, two squares shorter, half of the rest.
  const int to_solve =
      empties > exact_empties ? (empties - exact_empties + 1) / 2 + kSolveMoves : 1;
  const int horizon = clock.moves_to_go > 0 ? std::min(clock.moves_to_go, to_solve) : to_solve;
  std::int64_t budget = (usable + (horizon - 1) * clock.increment_ms) / horizon;
  if (empties > kOpeningEmpties) {
    budget = budget * kOpeningShareNumerator / kOpeningShareDenominator;
  }
  return std::min(budget, usable / kMostOfTheClockDenominator);
}

bool set_search_resources(int threads, std::size_t hash_megabytes) {
  static std::size_t megabytes = search::TranspositionTable::kDefaultMegabytes;
  table.resize(hash_megabytes);
  if (!table.reserve()) {
    table.resize(megabytes);
    return false;
  }
  megabytes = hash_megabytes;
  search_threads = threads;
  return true;
}

void set_selectivity(int level) { search_selectivity = level; }

int choose_move(const Othello& position, int level, const Clock& clock) {
  if (level == kRandomLevel) {
    return random_square(legal_squares(position), [] { return std::rand(); });
  }
  if (legal_squares(position) == 0) return -1;
  return search::best_move(position, level_limits(level, position, clock), &table).move;
}

search::Limits level_limits(int level, const Othello& position, const Clock& clock) {
  search::Limits limits;
  limits.depth = level;
  limits.exact_empties =
      std::min(kExactEmptiesBase + kExactEmptiesPerLevel * level, kMaxExactEmpties);
  limits.threads = search_threads;
  const int empties = empty_squares(position);
  limits.budget_ms = move_budget_ms(clock, empties, limits.exact_empties);
  if (search_selectivity != kSelectivityByClock) {
    limits.selectivity = search_selectivity;
  } else if (clock.running) {
    limits.selectivity = kClockSelectivity;
  }
  if (limits.budget_ms == search::kNoBudget) return limits;
  limits.min_depth = std::min(level, kFloorDepth);
  if (empties <= std::min(limits.exact_empties, kFloorExactEmpties)) {
    // A solve this small costs less than the clock could save: it is done whatever the budget,
    // after the floor's plies, which order its moves.
    limits.depth = limits.min_depth;
    limits.budget_ms = search::kNoBudget;
    return limits;
  }
  limits.spare_depth = kSpareDepthFactor * level;
  limits.exact_empties += kSpareExactEmpties;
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
