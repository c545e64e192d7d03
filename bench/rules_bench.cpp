// Speed of the rule code: CheckMove and MakeMove over positions from random games, and perft.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>

#include "Vesk.h"
#include "perft.h"

namespace {

constexpr unsigned kSeed      = 12345;
constexpr int      kPositions = 4096;

// Positions where the side to move has a square, with one of its move ordinals each.
struct Sample {
  Othello position;
  int     ordinal;
};

std::FILE* null_stream() {
  static std::FILE* stream = std::fopen("/dev/null", "w");
  return stream;
}

const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = [] {
    Vesk                rules(null_stream(), null_stream());
    std::mt19937        random(kSeed);
    std::vector<Sample> found;
    while (static_cast<int>(found.size()) < kPositions) {
      Othello position{};
      rules.Init_Othello(&position);
      while (!position.game_over && static_cast<int>(found.size()) < kPositions) {
        if (position.legal == kPassMarker) {
          rules.MakeMove(&position, 0);
          continue;
        }
        const int ordinal = static_cast<int>(random() % Vesk::CountBits(position.legal));
        found.push_back({position, ordinal});
        rules.MakeMove(&position, ordinal);
      }
    }
    return found;
  }();
  return all;
}

void BM_CheckMove(benchmark::State& state) {
  Vesk                rules(null_stream(), null_stream());
  std::vector<Sample> positions = samples();
  std::size_t         next      = 0;
  for (auto _ : state) {
    Othello& position = positions[next++ % positions.size()].position;
    rules.CheckMove(&position);
    benchmark::DoNotOptimize(position.legal);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CheckMove);

// One MakeMove includes the CheckMove of the side to move next, and a copy of the record.
void BM_MakeMove(benchmark::State& state) {
  Vesk                       rules(null_stream(), null_stream());
  const std::vector<Sample>& positions = samples();
  std::size_t                next      = 0;
  for (auto _ : state) {
    const Sample& sample = positions[next++ % positions.size()];
    Othello       child  = sample.position;
    rules.MakeMove(&child, sample.ordinal);
    benchmark::DoNotOptimize(child);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MakeMove);

void BM_Perft(benchmark::State& state) {
  Vesk    rules(null_stream(), null_stream());
  Othello start{};
  rules.Init_Othello(&start);
  std::uint64_t leaves = 0;
  for (auto _ : state) {
    leaves = perft(rules, start, static_cast<int>(state.range(0)));
    benchmark::DoNotOptimize(leaves);
  }
  state.counters["leaves/s"] = benchmark::Counter(static_cast<double>(leaves) * state.iterations(),
                                                  benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Perft)->DenseRange(9, 11)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
