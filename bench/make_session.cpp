// vesk-session COMMANDS: prints a scripted protocol session of exactly COMMANDS lines: whole games
// of random legal moves (passes included), each move followed by showboard, ending with quit.
// The games are fixed by a constant seed, so every run prints the same session.
#include <cstdio>
#include <random>

#include "move_choice.h"
#include "notation.h"

namespace {

constexpr unsigned kSeed = 20261215;

}  // namespace

int main(int argc, char** argv) {
  int commands = 0;
  if (argc != 2 || !read_int(argv[1], &commands) || commands < 1) {
    std::fprintf(stderr, "usage: vesk-session COMMANDS\n");
    return 2;
  }
  std::mt19937 random(kSeed);
  Othello position{};
  position.game_over = true;  // the first line starts a game
  for (int line = 1; line < commands; ++line) {
    if (position.game_over) {
      position = kStartPosition;
      std::puts("7 reset_board");
    } else if (line % 2 == 1) {
      std::puts("17 showboard");
    } else if (must_pass(position)) {
      std::puts("10 move -");
      play(&position, kPass);
    } else {
      const int square = random_square(position.legal, random);
      char text[kSquareTextLength + 1];
      write_square(square, text);
      std::printf("10 move %s\n", text);
      play(&position, square);
    }
  }
  std::puts("5 quit");
  return 0;
}
