// The command lines of the tools: each tool's settings and the one table of its options, from
// which its help and its parser come (src/io/options.h), so that a test can hold every tool's
// help against its table.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "rules.h"
#include "search.h"

// vesk-perft DEPTH [MOVES]
struct PerftSettings {
  static constexpr int kMaxDepth = 60;
  Kernel kernel = Kernel::kAuto;
  bool divide = false;
};
io::Program perft_program(PerftSettings* settings);

// vesk-solve FILE
struct SolveSettings {
  static constexpr int kMaxHashMegabytes = 1 << 20;
  // Beyond a day a limit means none, and the milliseconds stay well inside their type.
  static constexpr double kMaxTimeLimit = 86400;
  SolveSettings();
  search::SolveLimits limits;
  int hash_megabytes = 0;  // none given: sized by the deepest problem
  bool verbose = false;
  std::string statistics;  // empty: the built-in ones
  std::string weights;     // empty: the built-in ones
};
io::Program solve_program(SolveSettings* settings);

// vesk-openings > FILE
struct OpeningsSettings {
  static constexpr int kDefaultPlies = 8;
  static constexpr int kDefaultDepth = 6;
  // Two discs of final disc difference.
  static constexpr int kDefaultDiscs = 2;
  // Beyond ten plies the positions to search run into many millions.
  static constexpr int kMaxPlies = 10;
  static constexpr int kMaxDepth = 12;
  int plies = kDefaultPlies;
  int depth = kDefaultDepth;
  int max_value = kDefaultDiscs * search::kUnitsPerDisc;
};
io::Program openings_program(OpeningsSettings* settings);

// vesk-mpc OUTPUT
struct MpcSettings {
  static constexpr int kDefaultGames = 32;
  static constexpr int kDefaultDepth = 8;
  static constexpr int kDefaultSolveEmpties = 20;
  static constexpr int kMostSolveEmpties = 30;
  static constexpr int kDefaultThreads = 2;
  static constexpr int kMaxGames = 100000;
  static constexpr int kMaxSeed = 1 << 30;
  int games = kDefaultGames;
  int seed = 1;
  int depth = kDefaultDepth;
  int solve_empties = kDefaultSolveEmpties;
  int threads = kDefaultThreads;
  std::string weights;  // empty: the built-in ones
};
io::Program mpc_program(MpcSettings* settings);

// vesk-train --out FILE [RECORD...]
struct TrainSettings {
  static constexpr int kMaxExactEmpties = 24;
  static constexpr int kMaxDepth = 12;
  static constexpr int kMostHeldOut = 1000;
  std::string out;
  std::vector<std::string> expert;  // lists of expert games, one a line
  int exact_empties = 14;
  int depth = 4;
  double ridge = 5;
  int held_out_every = 10;
  int threads = 2;
  std::string compare;     // older weights to measure on the held-out positions
  std::string labels;      // where to write every position with its label
  std::string checkpoint;  // where each stage's labels are kept for a run stopped and run again
};
io::Program train_program(TrainSettings* settings);

// vesk-bench signature
struct SignatureSettings {
  Kernel kernel = Kernel::kAuto;
};
io::Program signature_program(SignatureSettings* settings);

// The benchmarks' helpers, which take operands only: vesk-game-bench [LEVEL [GAMES]],
// vesk-session COMMANDS and vesk-sprt-simulation RUNS ELO0 ELO1 [ALPHA BETA [normalized]].
struct GameBenchSettings {
  static constexpr int kDefaultLevel = 6;
  static constexpr int kDefaultGames = 8;
  static constexpr int kMaxGames = 1000;
};
io::Program game_bench_program();
io::Program session_program();
io::Program sprt_simulation_program();
