// Speed of the rule code per kernel: legal squares and play over positions from random games, and
// perft.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "move_choice.h"
#include "perft.h"
#include "rules.h"

namespace {

constexpr unsigned kSeed = 12345;
constexpr int kPositions = 4096;

// Positions where the side to move has a square, with one of its legal squares each.
struct Sample {
  Othello position;
  int square;
};

const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = [] {
    std::mt19937 random(kSeed);
    std::vector<Sample> found;
    while (static_cast<int>(found.size()) < kPositions) {
      Othello position = kStartPosition;
      while (!position.game_over && static_cast<int>(found.size()) < kPositions) {
        if (must_pass(position)) {
          play(&position, kPass);
          continue;
        }
        const int square = random_square(position.legal, random);
        found.push_back({position, square});
        play(&position, square);
      }
    }
    return found;
  }();
  return all;
}

// Legal squares of the side to move, per kernel.
void BM_LegalMoves(benchmark::State& state, Kernel kernel) {
  if (resolve_kernel(kernel) != kernel) return state.SkipWithError("not on this processor");
  const std::vector<Sample>& positions = samples();
  std::size_t next = 0;
  for (auto _ : state) {
    const Othello& position = positions[next++ % positions.size()].position;
    benchmark::DoNotOptimize(legal_moves(player_discs(position), opponent_discs(position), kernel));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_LegalMoves, portable, Kernel::kPortable);
BENCHMARK_CAPTURE(BM_LegalMoves, simd, Kernel::kSimd);
BENCHMARK_CAPTURE(BM_LegalMoves, avx512, Kernel::kAvx512);

// One play includes the flips, the legal squares of the side to move next, and a copy of the
// position.
void BM_Play(benchmark::State& state, Kernel kernel) {
  if (resolve_kernel(kernel) != kernel) return state.SkipWithError("not on this processor");
  const std::vector<Sample>& positions = samples();
  std::size_t next = 0;
  for (auto _ : state) {
    const Sample& sample = positions[next++ % positions.size()];
    Othello child = sample.position;
    play(&child, sample.square, kernel);
    benchmark::DoNotOptimize(child);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_Play, portable, Kernel::kPortable);
BENCHMARK_CAPTURE(BM_Play, simd, Kernel::kSimd);
BENCHMARK_CAPTURE(BM_Play, avx512, Kernel::kAvx512);

void BM_Perft(benchmark::State& state, Kernel kernel) {
  if (resolve_kernel(kernel) != kernel) return state.SkipWithError("not on this processor");
  std::uint64_t leaves = 0;
  for (auto _ : state) {
    leaves = perft(kStartPosition, static_cast<int>(state.range(0)), kernel);
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(leaves) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_Perft, portable, Kernel::kPortable)
    ->DenseRange(9, 11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Perft, simd, Kernel::kSimd)->DenseRange(9, 11)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Perft, avx512, Kernel::kAvx512)
    ->DenseRange(9, 11)
    ->Unit(benchmark::kMillisecond);

}  // namespace
