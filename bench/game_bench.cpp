// vesk-game-bench [LEVEL [GAMES]]: plays whole games at one level on both sides, from openings of a
// few seeded random moves, and prints the time genmove's choice takes: the slowest move (with its
// empty squares) and the average.
#include <chrono>
#include <cstdio>
#include <random>

#include "move_choice.h"
#include "notation.h"
#include "pattern_eval.h"
#include "player.h"

namespace {

constexpr int kDefaultLevel = 6;
constexpr int kDefaultGames = 8;
constexpr int kOpeningMoves = 6;
constexpr unsigned kSeed = 2026;
constexpr Clock kNoClock{};

// Reads argument `index` as a number from `low` to `high`, or keeps *value when it is absent.
bool read_argument(int argc, char** argv, int index, int low, int high, int* value) {
  if (index >= argc) return true;
  return read_int(argv[index], value) && *value >= low && *value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  int level = kDefaultLevel;
  int games = kDefaultGames;
  constexpr int kMaxGames = 1000;
  if (argc > 3 || !read_argument(argc, argv, 1, kRandomLevel + 1, kMaxLevel, &level) ||
      !read_argument(argc, argv, 2, 1, kMaxGames, &games)) {
    std::fprintf(stderr, "usage: vesk-game-bench [LEVEL (1-%d, default %d) [GAMES (default %d)]]\n",
                 kMaxLevel, kDefaultLevel, kDefaultGames);
    return 2;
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
  return 0;
}
