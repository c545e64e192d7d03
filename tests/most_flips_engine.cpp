// A small engine for the match runner's tests, clearly stronger than random play: it speaks the
// numbered protocol and plays the move that flips the most discs (the lowest square on a tie).
// With the argument "crlf" it ends every line with a carriage return and a line feed. With the
// arguments "hold GAMES FILE" it answers the reset_board of every game after the first GAMES only
// once FILE is gone: a test holds a match there, with those games recorded, as long as it needs.
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "notation.h"
#include "rules.h"

namespace {

constexpr int kName = 1;
constexpr int kQuit = 5;
constexpr int kReset = 7;
constexpr int kMove = 10;
constexpr int kGenmove = 12;

int most_flips(const Othello& position) {
  int best = kPass;
  int best_flips = 0;
  for (U64 squares = legal_squares(position); squares != 0; squares &= squares - 1) {
    const int square = std::countr_zero(squares);
    const int flips =
        std::popcount(flipped_discs(player_discs(position), opponent_discs(position), square));
    if (flips > best_flips) {
      best = square;
      best_flips = flips;
    }
  }
  return best;
}

// The answer text of a move: a square, or "-" to pass.
void write_move(int move, char* text) {
  if (move == kPass) {
    std::strcpy(text, "-");
  } else {
    write_square(move, text);
  }
}

void wait_while_present(const char* path) {
  constexpr auto kPoll = std::chrono::milliseconds(20);
  while (std::filesystem::exists(path)) std::this_thread::sleep_for(kPoll);
}

}  // namespace

int main(int argc, char** argv) {
  const char* end_of_line = argc > 1 && std::strcmp(argv[1], "crlf") == 0 ? "\r\n" : "\n";
  const bool holding = argc > 3 && std::strcmp(argv[1], "hold") == 0;
  const long free_games = holding ? std::atol(argv[2]) : 0;
  long games = 0;
  Othello position = kStartPosition;
  char line[1024];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const int id = std::atoi(line);
    char argument[sizeof line] = "";
    std::sscanf(line, "%*d %*s %1023s", argument);
    char chosen[kSquareTextLength + 1] = "";
    const char* answer = "";
    if (id == kName) answer = " MostFlips";
    if (id == kReset) {
      position = kStartPosition;
      if (holding && ++games > free_games) wait_while_present(argv[3]);
    }
    if (id == kMove) {
      const int move = std::strcmp(argument, "-") == 0 ? kPass : parse_square(argument);
      if (play(&position, move) == MoveResult::kRefused) {
        std::printf("?%d illegal move%s", id, end_of_line);
        std::fflush(stdout);
        continue;
      }
    }
    if (id == kGenmove) write_move(most_flips(position), chosen);
    std::printf("=%d%s%s%s%s", id, answer, *chosen != 0 ? " " : "", chosen, end_of_line);
    std::fflush(stdout);
    if (id == kQuit) break;
  }
  return 0;
}
