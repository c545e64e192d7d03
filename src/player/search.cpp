#include "search.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "bitboard.h"
#include "kernel_choice.h"
#include "kernels.h"
#include "pattern_eval.h"
#include "probcut.h"
#include "search_nodes.h"
#include "search_threads.h"
#include "selectivity.h"
#include "stability.h"
#include "transposition_table.h"

namespace search {

namespace {

// The searches, compiled once per kernel from the same fragments, in the order they need each
// other; each copy reaches the rules only through its K.
namespace portable {
using K = kernels::Portable;
#define VESK_SEARCH_TARGET
#include "searches.inc"
#undef VESK_SEARCH_TARGET
}  // namespace portable

#ifdef VESK_SIMD_KERNEL
namespace avx2 {
using K = kernels::Simd;
#define VESK_SEARCH_TARGET VESK_AVX2_TARGET
#include "searches.inc"
#undef VESK_SEARCH_TARGET
}  // namespace avx2

namespace avx512 {
using K = kernels::Avx512;
#define VESK_SEARCH_TARGET VESK_AVX512_TARGET
#include "searches.inc"
#undef VESK_SEARCH_TARGET
}  // namespace avx512
#endif

// The entry points of one kernel's searches.
struct KernelSearches {
  Result (*best_move)(const Othello& position, const Limits& limits, TranspositionTable* table);
  Result (*solve)(const Othello& position, const SolveLimits& limits, TranspositionTable* table);
};

KernelSearches searches_of(kernels::Portable) {
  return {portable::best_move_here, portable::solve_here};
}
#ifdef VESK_SIMD_KERNEL
KernelSearches searches_of(kernels::Simd) { return {avx2::best_move_here, avx2::solve_here}; }
KernelSearches searches_of(kernels::Avx512) { return {avx512::best_move_here, avx512::solve_here}; }
#endif

// The searches of the kernel that `kernel` resolves to on this processor.
KernelSearches searches(Kernel kernel) {
  return with_kernel(kernel, [](auto k) { return searches_of(k); });
}

}  // namespace

std::vector<int> principal_variation(const Othello& position, int move,
                                     const TranspositionTable& table) {
  const auto playable = [](const Othello& at, int square) {
    if (must_pass(at)) return square == kPass;
    return square >= 0 && (legal_squares(at) & square_bit(square)) != 0;
  };
  std::vector<int> moves;
  Othello at = position;
  while (!at.game_over && playable(at, move)) {
    play(&at, move);
    moves.push_back(move);
    Entry entry;
    move = kPass;
    if (!at.game_over && !must_pass(at) &&
        table.probe(player_discs(at), opponent_discs(at), &entry)) {
      move = entry.move;
    }
  }
  // A pass that the line stops after tells nothing.
  while (!moves.empty() && moves.back() == kPass) moves.pop_back();
  return moves;
}

bool solve_fits_budget(int empties, std::int64_t budget_ms, int threads, Goal goal) {
  // The time a solve of kReferenceEmpties empty squares from games between level-10 players takes
  // on one thread of a slow machine nearly always, each empty square more kGrowthPerEmpty times as
  // long (docs/performance.md, the figures behind the constants).
  constexpr int kReferenceEmpties = 20;
  constexpr double kReferenceMs = 400;
  constexpr double kGrowthPerEmpty = 2.2;
  // N threads solve about N^kThreadsExponent times as fast.
  constexpr double kThreadsExponent = 0.7;
  // A win/loss/draw solve takes about as long as an exact one of this many fewer empty squares.
  constexpr int kWinLossDrawSaving = 1;
  if (goal == Goal::kWinLossDraw) empties -= kWinLossDrawSaving;
  const double speedup = std::pow(std::max(threads, 1), kThreadsExponent);
  return budget_ms == kNoBudget ||
         kReferenceMs * std::pow(kGrowthPerEmpty, empties - kReferenceEmpties) <=
             speedup * static_cast<double>(budget_ms);
}

Result best_move(const Othello& position, const Limits& limits, TranspositionTable* table) {
  return searches(limits.kernel).best_move(position, limits, table);
}

Result solve(const Othello& position, TranspositionTable* table, const SolveLimits& limits) {
  if (position.game_over) {
    const int black_ahead = final_disc_difference(position);
    const int score = (position.ply_count & 1) ? -black_ahead : black_ahead;
    Result result;
    result.score = limits.goal == Goal::kWinLossDraw ? (score > 0) - (score < 0) : score;
    result.exact = true;
    return result;
  }
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    Result result = solve(after, table, limits);
    result.move = kPass;
    result.score = -result.score;
    return result;
  }
  return searches(limits.kernel).solve(position, limits, table);
}

int finished_game_score(int discs) {
  if (discs > 0) return kWinScore + discs;
  if (discs < 0) return -kWinScore + discs;
  return 0;
}

}  // namespace search
