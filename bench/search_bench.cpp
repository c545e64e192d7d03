// Speed of the search: the evaluation alone, in evaluations per second; per kernel, midgame
// searches at fixed depths, exact and win/draw/loss solves, over positions from seeded random
// games, in nodes per second.
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "move_choice.h"
#include "search.h"

namespace {

constexpr unsigned kSeed = 4242;
constexpr int kPositions = 16;
constexpr int kMidgameEmpties = 40;
constexpr int kEndgameEmpties = 16;

// Positions with `empty` empty squares where the side to move has a square.
std::vector<Othello> positions_with(int empty) {
  // The generator is seeded anew on each call, so a given `empty` yields the same positions in
  // every run and for every kernel, and their speeds can be compared.
  std::mt19937 random(kSeed);
  std::vector<Othello> found;
  while (static_cast<int>(found.size()) < kPositions) {
    Othello position = kStartPosition;
    // Counting discs rather than plies keeps passes from shifting the target: a pass adds no disc.
    // From the 4 discs of the start, 40 empty squares are reached after 20 placed discs, however
    // many passes came between.
    while (!position.game_over &&
           kSquareCount - std::popcount(position.black | position.white) > empty) {
      play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
    }
    // A game can end before it gets down to `empty`, or reach it with the side to move having to
    // pass. Such a game adds nothing, and the loop plays another with the generator's next
    // numbers.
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
