// vesk-game-bench [LEVEL [GAMES]]: plays whole games at one level on both sides, from openings of a
// few seeded random moves, and prints the time genmove's choice takes: the slowest move (with its
// empty squares) and the average.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "move_choice.h"
#include "notation.h"
#include "numbers.h"
#include "options.h"
#include "pattern_eval.h"
#include "player.h"
#include "standard_output.h"
#include "tool_options.h"

namespace {

constexpr const char* kProgram = "vesk-game-bench";
constexpr int kOpeningMoves = 6;
constexpr unsigned kSeed = 2026;
constexpr Clock kNoClock{};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(game_bench_program(), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  int level = GameBenchSettings::kDefaultLevel;
  int games = GameBenchSettings::kDefaultGames;
  std::string error;
  if ((operands.size() > 0 && !io::read_option_number("LEVEL", operands[0], kRandomLevel + 1,
                                                      kMaxLevel, &level, &error)) ||
      (operands.size() > 1 &&
       !io::read_option_number("GAMES", operands[1], 1, GameBenchSettings::kMaxGames, &games,
                               &error))) {
    return io::usage_error(kProgram, error);
  }
  // The weights are read as the engine starts, not on a move's time.
  pattern_eval::prepare();
  std::mt19937 random(kSeed);
  double slowest = 0;
  int slowest_empties = 0;
  double total = 0;
  int moves = 0;
  for (int game = 0; game < games; ++game) {
    Othello position = kStartPosition;
    for (int ply = 0; ply < kOpeningMoves && !position.game_over; ++ply) {
      play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
    }
    while (!position.game_over) {
      if (must_pass(position)) {
        play(&position, kPass);
        continue;
      }
      const auto begin = std::chrono::steady_clock::now();
      const int square = choose_move(position, level, kNoClock);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      if (seconds > slowest) {
        slowest = seconds;
        slowest_empties = kSquareCount - std::popcount(position.black | position.white);
      }
      total += seconds;
      ++moves;
      play(&position, square);
    }
  }
  std::printf("level %d, %d games, %d moves: slowest %.3f s (%d empty squares), average %.4f s\n",
              level, games, moves, slowest, slowest_empties, moves > 0 ? total / moves : 0.0);
  return io::finish_standard_output(kProgram, 0);
}
