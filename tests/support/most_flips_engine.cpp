// A small engine for the match runner's tests, clearly stronger than random play: it speaks the
// numbered protocol and plays the move that flips the most discs (the lowest square on a tie).
// With the argument "crlf" it ends every line with a carriage return and a line feed. With the
// arguments "hold GAMES FILE" it answers the reset_board of every game after the first GAMES only
// once FILE is gone: a test holds a match there, with those games recorded, as long as it needs.
// With "sleep MS" it thinks MS milliseconds before each move it answers; with "nboard" it speaks
// NBoard instead, as far as the runner needs it; with "name TEXT" it gives TEXT, whatever bytes
// it holds, as its name. With "processors" it first writes on standard error the processors it
// may run on, as Linux lists them in /proc/self/status ("Cpus_allowed_list:\t0-3"). With "log
// BYTES" it writes BYTES of log lines on standard error before each move it answers, with
// "log-first BYTES" before its first one only. With "forfeit-every N" it answers its first move of
// every Nth game it plays with d4, a square that holds a disc.
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

// Writes `bytes` of log on standard error, in lines of a hundred bytes, with as few writes as the
// pipe takes: what a test measures is the runner's reading, not this engine's writing (standard
// error is unbuffered, and a write a line is slow under a sanitizer).
void write_log(long bytes) {
  constexpr long kLogLineBytes = 100;
  const std::string line = std::string(kLogLineBytes - 1, '.') + "\n";
  std::string log;
  log.reserve(static_cast<std::size_t>(bytes) + line.size());
  for (long written = 0; written < bytes; written += kLogLineBytes) log += line;
  std::fwrite(log.data(), 1, log.size(), stderr);
  std::fflush(stderr);
}

void wait_while_present(const char* path) {
  constexpr auto kPoll = std::chrono::milliseconds(20);
  while (std::filesystem::exists(path)) std::this_thread::sleep_for(kPoll);
}

// NBoard: every `set game` starts from the start position (the runner's games do), `move` plays
// its square (`F5//1.234`, `PA`), `go` is answered `=== SQUARE`, `ping N` with `pong N`, the
// first one after `set myname`.
void run_nboard(std::chrono::milliseconds thinking, const std::string& name) {
  Othello position = kStartPosition;
  bool named = false;
  char line[1024];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const std::string command(line, std::strcspn(line, "\r\n"));
    if (command.rfind("set game ", 0) == 0) position = kStartPosition;
    if (command.rfind("move ", 0) == 0) {
      const std::string square = command.substr(5, command.find('/') - 5);
      int move = kPass;
      if (parse_move(square.c_str(), kGgfPassWord, &move)) play(&position, move);
    }
    if (command == "go") {
      std::this_thread::sleep_for(thinking);
      std::printf("=== %s\n", move_text(most_flips(position), kGgfPassWord).c_str());
    }
    if (command.rfind("ping ", 0) == 0) {
      if (!named) std::printf("set myname %s\n", name.c_str());
      named = true;
      std::printf("pong %s\n", command.c_str() + 5);
    }
    std::fflush(stdout);
    if (command == "quit") return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* end_of_line = "\n";
  std::chrono::milliseconds thinking{0};
  bool nboard = false;
  bool show_processors = false;
  long free_games = 0;
  long forfeit_every = 0;
  bool forfeit_now = false;
  long log_bytes = 0;
  bool log_first_only = false;
  const char* hold_file = nullptr;
  std::string name = "MostFlips";
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "name") == 0 && k + 1 < argc) name = argv[++k];
    if (std::strcmp(argv[k], "crlf") == 0) end_of_line = "\r\n";
    if (std::strcmp(argv[k], "nboard") == 0) nboard = true;
    if (std::strcmp(argv[k], "processors") == 0) show_processors = true;
    if (std::strcmp(argv[k], "sleep") == 0 && k + 1 < argc) {
      thinking = std::chrono::milliseconds(std::atoi(argv[++k]));
    }
    if ((std::strcmp(argv[k], "log") == 0 || std::strcmp(argv[k], "log-first") == 0) &&
        k + 1 < argc) {
      log_first_only = std::strcmp(argv[k], "log-first") == 0;
      log_bytes = std::atol(argv[++k]);
    }
    if (std::strcmp(argv[k], "forfeit-every") == 0 && k + 1 < argc) {
      forfeit_every = std::atol(argv[++k]);
    }
    if (std::strcmp(argv[k], "hold") == 0 && k + 2 < argc) {
      free_games = std::atol(argv[++k]);
      hold_file = argv[++k];
    }
  }
  if (show_processors) {
    std::ifstream status("/proc/self/status");
    for (std::string entry; std::getline(status, entry);) {
      if (entry.rfind("Cpus_allowed_list:", 0) == 0) std::fprintf(stderr, "%s\n", entry.c_str());
    }
    std::fflush(stderr);
  }
  long games = 0;
  if (nboard) {
    run_nboard(thinking, name);
    return 0;
  }
  Othello position = kStartPosition;
  char line[1024];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const int id = std::atoi(line);
    char argument[sizeof line] = "";
    std::sscanf(line, "%*d %*s %1023s", argument);
    char chosen[kSquareTextLength + 1] = "";
    std::string answer;
    if (id == kName) answer = " " + name;
    if (id == kReset) {
      position = kStartPosition;
      ++games;
      if (hold_file != nullptr && games > free_games) wait_while_present(hold_file);
      forfeit_now = forfeit_every > 0 && games % forfeit_every == 0;
    }
    if (id == kMove) {
      const int move = std::strcmp(argument, "-") == 0 ? kPass : parse_square(argument);
      if (play(&position, move) == MoveResult::kRefused) {
        std::printf("?%d illegal move%s", id, end_of_line);
        std::fflush(stdout);
        continue;
      }
    }
    if (id == kGenmove) {
      std::this_thread::sleep_for(thinking);
      write_log(log_bytes);
      if (log_first_only) log_bytes = 0;
      write_move(most_flips(position), chosen);
      if (forfeit_now) std::strcpy(chosen, "d4");
      forfeit_now = false;
    }
    std::printf("=%d%s%s%s%s", id, answer.c_str(), *chosen != 0 ? " " : "", chosen, end_of_line);
    std::fflush(stdout);
    if (id == kQuit) break;
  }
  return 0;
}
