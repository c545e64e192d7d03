// vesk-session COMMANDS: prints a scripted protocol session of exactly COMMANDS lines: whole games
// of random legal moves (passes included), each move followed by showboard, ending with quit.
// The games are fixed by a constant seed, so every run prints the same session.
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "move_choice.h"
#include "notation.h"
#include "numbers.h"
#include "options.h"
#include "standard_output.h"
#include "tool_options.h"

namespace {

constexpr const char* kProgram = "vesk-session";
constexpr unsigned kSeed = 20261215;

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(session_program(), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  int commands = 0;
  std::string error;
  if (!io::read_option_number("COMMANDS", operands[0], 1, std::numeric_limits<int>::max(),
                              &commands, &error)) {
    return io::usage_error(kProgram, error);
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
  return io::finish_standard_output(kProgram, 0);
}
