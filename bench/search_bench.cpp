// Speed of the search: the evaluation alone, in evaluations per second, from the board and from
// incremental indices; per kernel, midgame
// searches at fixed depths, exact and win/draw/loss solves, over positions from seeded random
// games, in nodes per second; the wall time to a midgame depth by threads and confidence level.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "move_choice.h"
#include "pattern_eval.h"
#include "search.h"
#include "selectivity.h"

namespace {

constexpr unsigned kSeed = 4242;
constexpr int kPositions = 16;
constexpr int kMidgameEmpties = 40;
constexpr int kEndgameEmpties = 16;
// Two threads vary from search to search: the times to a depth take more positions.
constexpr int kDepthPositions = 48;

// `count` positions with `empty` empty squares where the side to move has a square.
std::vector<Othello> positions_with(int empty, int count = kPositions) {
  std::mt19937 random(kSeed);
  std::vector<Othello> found;
  while (static_cast<int>(found.size()) < count) {
    Othello position = kStartPosition;
    while (!position.game_over &&
           kSquareCount - std::popcount(position.black | position.white) > empty) {
      play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
    }
    if (!position.game_over && !must_pass(position)) found.push_back(position);
  }
  return found;
}

search::TranspositionTable* table() {
  // Built on the first call and owned by this static, so callers must not delete the pointer. The
  // midgame and endgame benchmarks below all search with this one table.
  static const std::unique_ptr<search::TranspositionTable> shared =
      std::make_unique<search::TranspositionTable>();
  return shared.get();
}

// Runs `run` over the positions, one position per iteration, and reports nodes per second. Each
// benchmark runs kPositions iterations, so that every run times the same positions.
template <class Run>
void search_positions(benchmark::State& state, const std::vector<Othello>& positions, Run run) {
  std::uint64_t nodes = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    // With 16 iterations `next` runs from 0 to 15 and each position is searched once; the modulo
    // only matters if a benchmark is given more iterations than positions.
    const search::Result result = run(positions[next++ % positions.size()]);
    benchmark::DoNotOptimize(result.move);
    // Summed over all iterations, because kIsRate divides the total by the time of the whole run
    // and not by the iteration count.
    nodes += result.nodes;
  }
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsRate);
}

// Every position of seeded random games, so that every stage counts as often as games reach it.
void BM_Evaluate(benchmark::State& state) {
  constexpr int kGames = 64;
  // The library may call this function several times while it looks for an iteration count. The
  // static keeps the games from being replayed each time, and they are played before the timed
  // loop starts.
  static const std::vector<std::pair<U64, U64>> positions = [] {
    std::mt19937 random(kSeed);
    std::vector<std::pair<U64, U64>> found;
    for (int game = 0; game < kGames; ++game) {
      for (Othello position = kStartPosition; !position.game_over;) {
        // Recorded before the move, so the start position is in the set and the finished one is
        // not. Positions where the side to move must pass are kept too, unlike in positions_with.
        found.emplace_back(player_discs(position), opponent_discs(position));
        play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
      }
    }
    return found;
  }();
  for (auto _ : state) {
    // One iteration sweeps the whole set, so the time shown is per sweep; the counter below
    // multiplies by the set's size to get single evaluations.
    for (const auto& [player, opponent] : positions) {
      benchmark::DoNotOptimize(search::evaluate(player, opponent));
    }
  }
  state.counters["evaluations/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * positions.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Evaluate)->Unit(benchmark::kMicrosecond);

// A position of a game with both sides' legal squares.
struct Seen {
  U64 player;
  U64 opponent;
  U64 player_moves;
  U64 opponent_moves;
};

// The same games as BM_Evaluate's, position after position.
const std::vector<std::vector<Seen>>& evaluated_games() {
  constexpr int kGames = 64;
  static const std::vector<std::vector<Seen>> games = [] {
    std::mt19937 random(kSeed);
    std::vector<std::vector<Seen>> found(kGames);
    for (std::vector<Seen>& game : found) {
      for (Othello position = kStartPosition; !position.game_over;) {
        const U64 player = player_discs(position);
        const U64 opponent = opponent_discs(position);
        game.push_back(
            {player, opponent, legal_moves(player, opponent), legal_moves(opponent, player)});
        play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
      }
    }
    return found;
  }();
  return games;
}

// The indices of `after`, the position that follows `before` in a game.
pattern_eval::Indices next_indices(const pattern_eval::Indices& indices, const Seen& before,
                                   const Seen& after) {
  if (after.player == before.opponent) return pattern_eval::pass(indices);
  const U64 gained = after.opponent & ~before.player;
  return pattern_eval::play(indices, std::countr_zero(gained & ~before.opponent),
                            gained & before.opponent);
}

// The patterns' part of an evaluation, the legal squares given, as a search's leaf pays for it:
// read from the board, or from the indices that the move to the position updated.
void BM_EvaluatePatterns(benchmark::State& state, bool incremental) {
  const std::vector<std::vector<Seen>>& games = evaluated_games();
  std::size_t evaluations = 0;
  for (auto _ : state) {
    for (const std::vector<Seen>& game : games) {
      pattern_eval::Indices indices = pattern_eval::indices(game[0].player, game[0].opponent);
      for (std::size_t k = 0; k < game.size(); ++k) {
        const Seen& at = game[k];
        if (incremental) {
          if (k > 0) indices = next_indices(indices, game[k - 1], at);
          benchmark::DoNotOptimize(pattern_eval::evaluate(indices, at.player, at.opponent,
                                                          at.player_moves, at.opponent_moves));
        } else {
          benchmark::DoNotOptimize(
              pattern_eval::evaluate(at.player, at.opponent, at.player_moves, at.opponent_moves));
        }
      }
      evaluations += game.size();
    }
  }
  state.counters["evaluations/s"] =
      benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_EvaluatePatterns, from_the_board, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EvaluatePatterns, incremental, true)->Unit(benchmark::kMicrosecond);

void BM_SearchMidgame(benchmark::State& state, Kernel kernel) {
  // When the processor lacks the kernel, resolve_kernel answers with another one. Skipping then
  // avoids timing that other kernel under this one's name.
  if (resolve_kernel(kernel) != kernel) return state.SkipWithError("not on this processor");
  static const std::vector<Othello> positions = positions_with(kMidgameEmpties);
  search::Limits limits;
  // The value of the registration's Arg: 4, 6 or 8.
  limits.depth = static_cast<int>(state.range(0));
  limits.kernel = kernel;
  search_positions(state, positions, [&](const Othello& position) {
    return search::best_move(position, limits, table());
  });
}
BENCHMARK_CAPTURE(BM_SearchMidgame, portable, Kernel::kPortable)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchMidgame, simd, Kernel::kSimd)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchMidgame, avx512, Kernel::kAvx512)
    ->Arg(4)
    ->Arg(6)
    ->Arg(8)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);

// Wall time to a midgame depth on N threads at a confidence level, on the kernel this processor
// runs fastest: what a second thread and the selective cuts buy a move on a clock.
void BM_TimeToDepth(benchmark::State& state) {
  static const std::vector<Othello> positions = positions_with(kMidgameEmpties, kDepthPositions);
  search::Limits limits;
  limits.depth = static_cast<int>(state.range(0));
  limits.threads = static_cast<int>(state.range(1));
  const auto& percents = selectivity::kConfidencePercent;
  limits.selectivity = static_cast<int>(
      std::find(percents.begin(), percents.end(), state.range(2)) - percents.begin());
  if (limits.selectivity > selectivity::kExact) return state.SkipWithError("no such confidence");
  search_positions(state, positions, [&](const Othello& position) {
    return search::best_move(position, limits, table());
  });
}
BENCHMARK(BM_TimeToDepth)
    ->ArgNames({"depth", "threads", "confidence"})
    ->Args({10, 1, 100})
    ->Args({10, 2, 100})
    ->Args({14, 1, 73})
    ->Args({14, 2, 73})
    ->Args({16, 1, 73})
    ->Args({16, 2, 73})
    ->Iterations(kDepthPositions)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_SolveEndgame(benchmark::State& state, Kernel kernel, search::Goal goal) {
  if (resolve_kernel(kernel) != kernel) return state.SkipWithError("not on this processor");
  // Shared by all kernels and both goals, so the disc and win/draw/loss runs solve the same
  // positions and their node rates differ only by the work done on them.
  static const std::vector<Othello> positions = positions_with(kEndgameEmpties);
  search::SolveLimits limits;
  limits.kernel = kernel;
  limits.goal = goal;
  search_positions(state, positions, [&](const Othello& position) {
    return search::solve(position, table(), limits);
  });
}
BENCHMARK_CAPTURE(BM_SolveEndgame, portable, Kernel::kPortable, search::Goal::kDiscs)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SolveEndgame, simd, Kernel::kSimd, search::Goal::kDiscs)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SolveEndgame, avx512, Kernel::kAvx512, search::Goal::kDiscs)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SolveEndgame, wld_portable, Kernel::kPortable, search::Goal::kWinLossDraw)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SolveEndgame, wld_simd, Kernel::kSimd, search::Goal::kWinLossDraw)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SolveEndgame, wld_avx512, Kernel::kAvx512, search::Goal::kWinLossDraw)
    ->Iterations(kPositions)
    ->Unit(benchmark::kMillisecond);

}  // namespace
