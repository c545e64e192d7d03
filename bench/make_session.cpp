// vesk-session COMMANDS: prints a scripted protocol session of exactly COMMANDS lines: whole games
// of random legal moves (passes included), each move followed by showboard, ending with quit.
// The games are fixed by a constant seed, so every run prints the same session.
#include <cstdio>
#include <random>

#include "Vesk.h"

namespace {

constexpr unsigned kSeed = 20261215;

}  // namespace

int main(int argc, char** argv) {
  int commands = 0;
  if (argc != 2 || !read_int(argv[1], &commands) || commands < 1) {
    std::fprintf(stderr, "usage: vesk-session COMMANDS\n");
    return 2;
  }
  std::FILE*   null = std::fopen("/dev/null", "w");
  Vesk         rules(null, null);
  std::mt19937 random(kSeed);
  Othello      position{};
  position.game_over = true;  // the first line starts a game
  for (int line = 1; line < commands; ++line) {
    if (position.game_over) {
      rules.Init_Othello(&position);
      std::puts("7 reset_board");
    } else if (line % 2 == 1) {
      std::puts("17 showboard");
    } else if (position.legal == kPassMarker) {
      std::puts("10 move -");
      rules.MakeMove(&position, 0);
    } else {
      const unsigned ordinal = random() % Vesk::CountBits(position.legal);
      const int square = __builtin_ctzll(rules.MoveBitboard(&position, static_cast<int>(ordinal)));
      std::printf("10 move %c%c\n", 'a' + square % kBoardSide, '1' + square / kBoardSide);
      rules.MakeMove(&position, static_cast<int>(ordinal));
    }
  }
  std::puts("5 quit");
  std::fclose(null);
  return 0;
}
