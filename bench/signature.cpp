// The search's signature: a fixed set of positions searched at fixed depths on one thread, the
// midgame search uncut and cut, the exact solver with and without its selective guess, and the
// win/draw/loss solve. One thread is deterministic, so the total of nodes depends on the search
// alone: a change that only moves code keeps it, and one that changes the search states the new
// count.
#include "signature.h"

#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel_option.h"
#include "options.h"
#include "search.h"
#include "standard_output.h"
#include "tool_options.h"

namespace {

constexpr const char* kProgram = "vesk-bench signature";
constexpr int kPositions = 8;

// A position with `empties` empty squares where the side to move has a square, reached by
// game `game` of a fixed walk: each ply takes the legal square a small hash of the game and the
// ply picks. No random engine of the library, whose streams may differ between libraries.
Othello walked_position(int game, int empties) {
  for (std::uint64_t attempt = 0;; ++attempt) {
    Othello position = kStartPosition;
    std::uint64_t state = (static_cast<std::uint64_t>(game) << 32) ^ attempt;
    while (!position.game_over &&
           kSquareCount - std::popcount(position.black | position.white) > empties) {
      if (must_pass(position)) {
        play(&position, kPass);
        continue;
      }
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      const auto ordinal =
          static_cast<unsigned>(state >> 33) % static_cast<unsigned>(std::popcount(position.legal));
      play(&position, nth_square(position.legal, ordinal));
    }
    if (!position.game_over && !must_pass(position)) return position;
  }
}

std::vector<Othello> walked_positions(int empties) {
  std::vector<Othello> positions;
  for (int game = 0; game < kPositions; ++game) positions.push_back(walked_position(game, empties));
  return positions;
}

// One part of the signature: what it searches, and how.
struct Part {
  const char* name;
  int empties;
  search::Result (*run)(const Othello& position, Kernel kernel, search::TranspositionTable* table);
};

search::Result midgame(const Othello& position, Kernel kernel, search::TranspositionTable* table) {
  search::Limits limits;
  limits.depth = 9;
  limits.kernel = kernel;
  return search::best_move(position, limits, table);
}

search::Result midgame_cut(const Othello& position, Kernel kernel,
                           search::TranspositionTable* table) {
  search::Limits limits;
  limits.depth = 14;
  limits.selectivity = 0;
  limits.kernel = kernel;
  return search::best_move(position, limits, table);
}

search::Result midgame_then_solve(const Othello& position, Kernel kernel,
                                  search::TranspositionTable* table) {
  search::Limits limits;
  limits.depth = 6;
  limits.exact_empties = 18;
  limits.kernel = kernel;
  return search::best_move(position, limits, table);
}

search::Result solve(const Othello& position, Kernel kernel, search::TranspositionTable* table) {
  search::SolveLimits limits;
  limits.kernel = kernel;
  return search::solve(position, table, limits);
}

// The solve's guess at the lowest confidence level from fewer empty squares than by default, so
// that it costs the signature little.
search::Result solve_after_guess(const Othello& position, Kernel kernel,
                                 search::TranspositionTable* table) {
  search::SolveLimits limits;
  limits.estimate_empties = 20;
  limits.kernel = kernel;
  return search::solve(position, table, limits);
}

search::Result solve_win_loss_draw(const Othello& position, Kernel kernel,
                                   search::TranspositionTable* table) {
  search::SolveLimits limits;
  limits.goal = search::Goal::kWinLossDraw;
  limits.kernel = kernel;
  return search::solve(position, table, limits);
}

// clang-format off
constexpr Part kParts[] = {
    {"midgame, depth 9",                    40, midgame},
    {"midgame cut at 73%, depth 14",        40, midgame_cut},
    {"midgame depth 6, then exact",         16, midgame_then_solve},
    {"exact solve",                         18, solve},
    {"exact solve after a guess at 73%",    20, solve_after_guess},
    {"win/draw/loss solve",                 22, solve_win_loss_draw},
};
// clang-format on

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int run_signature(int argc, char** argv) {
  SignatureSettings settings;
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(signature_program(&settings), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  const Kernel kernel = settings.kernel;
  search::TranspositionTable table;
  std::uint64_t total = 0;
  double total_seconds = 0;
  for (const Part& part : kParts) {
    const std::vector<Othello> positions = walked_positions(part.empties);
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t nodes = 0;
    for (const Othello& position : positions) nodes += part.run(position, kernel, &table).nodes;
    const double seconds = seconds_since(start);
    std::printf("%-36s %d positions of %2d empty squares %14llu nodes %8.3f s\n", part.name,
                kPositions, part.empties, static_cast<unsigned long long>(nodes), seconds);
    total += nodes;
    total_seconds += seconds;
  }
  std::printf("signature: %llu nodes, %.3f s on the %s kernel\n",
              static_cast<unsigned long long>(total), total_seconds,
              kernel_name(resolve_kernel(kernel)));
  return io::finish_standard_output(kProgram, 0);
}
