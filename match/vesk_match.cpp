// vesk-match: referees games between two engine processes over the numbered protocol.
#include <unistd.h>

#include <bit>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Vesk.h"
#include "engine_process.h"

namespace {

constexpr double kDefaultTimeout = 10;
constexpr double kQuitGraceSeconds = 2;
constexpr int kPlayers = 2;
constexpr int kBlack = 0;  // ply_count of Black; White is 1

const char* const kColourWord[kPlayers] = {"black", "white"};
const char* const kColourName[kPlayers] = {"Black", "White"};

struct Options {
  std::string command[kPlayers];  // engine A (first to play Black) and engine B
  int games = 1;
  bool swap = false;
  double timeout = kDefaultTimeout;
};

// Per engine, over the whole run.
struct Tally {
  int wins = 0, losses = 0, draws = 0, forfeits = 0;
  double disc_difference = 0;  // summed over games played to the end
  int finished = 0;
};

// The engine next to this executable, so that the runner works from any directory.
std::string default_engine() {
  char path[4096];
  const auto length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "build/vesk";
  path[length] = '\0';
  const std::string self = path;
  return self.substr(0, self.rfind('/') + 1) + "vesk";
}

// An engine command line split at spaces and tabs; no shell is involved.
std::vector<std::string> split_command(const std::string& command) {
  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string word; words >> word;) argv.push_back(word);
  return argv;
}

int usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "vesk-match: %s\n", message);
  std::fprintf(
      stderr,
      "usage: vesk-match [--black CMD] [--white CMD] [--games N] [--swap] [--timeout S]\n"
      "  --black CMD    engine A, Black in the first game (default: vesk beside this tool)\n"
      "  --white CMD    engine B, White in the first game (default: the same)\n"
      "  --games N      games to play (default 1; one game shows every move)\n"
      "  --swap         alternate colours between games\n"
      "  --timeout S    seconds an engine may take per answer (default %g)\n",
      kDefaultTimeout);
  return 2;
}

bool parse_options(int argc, char** argv, Options* options, const char** error) {
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    const bool valued =
        option == "--black" || option == "--white" || option == "--games" || option == "--timeout";
    if (valued && k + 1 >= argc) {
      *error = "an option lacks its value";
      return false;
    }
    if (option == "--black") {
      options->command[0] = argv[++k];
    } else if (option == "--white") {
      options->command[1] = argv[++k];
    } else if (option == "--games") {
      if (!read_int(argv[++k], &options->games) || options->games < 1) {
        *error = "--games takes a whole number from 1";
        return false;
      }
    } else if (option == "--timeout") {
      char* end = nullptr;
      options->timeout = std::strtod(argv[++k], &end);
      if (*end != '\0' || !(options->timeout > 0)) {
        *error = "--timeout takes a positive number of seconds";
        return false;
      }
    } else if (option == "--swap") {
      options->swap = true;
    } else {
      *error = "unknown option";
      return false;
    }
  }
  return true;
}

// One engine as the runner sees it: its label, its command line and its process.
struct Player {
  char label;
  std::string command;
  std::unique_ptr<EngineProcess> process;
};

// Why a game stopped early: the engine at fault and what went wrong.
struct Forfeit {
  int player = -1;
  std::string message;
};

class Referee {
 public:
  Referee(const Options& options, std::FILE* report) : options_(options), report_(report) {
    for (int k = 0; k < kPlayers; ++k) {
      players_[k].label = static_cast<char>('A' + k);
      players_[k].command = options.command[k];
    }
  }
  ~Referee() {
    for (Player& player : players_) stop(player);
  }

  int run() {
    for (const Player& player : players_) {
      std::fprintf(report_, "%c: %s\n", player.label, player.command.c_str());
    }
    const auto begin = std::chrono::steady_clock::now();
    for (int game = 1; game <= options_.games; ++game) {
      std::string error;
      if (!start_engines(&error)) {
        std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
        return 1;
      }
      play(game);
    }
    for (Player& player : players_) quit(player);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    summarise(seconds);
    return 0;
  }

 private:
  bool single_game() const { return options_.games == 1; }
  bool progress_only() const { return !single_game() && isatty(fileno(report_)); }

  bool start_engines(std::string* error) {
    for (Player& player : players_) {
      if (player.process) continue;
      player.process = std::make_unique<EngineProcess>();
      if (!player.process->start(split_command(player.command), error)) {
        player.process.reset();
        return false;
      }
    }
    return true;
  }

  void stop(Player& player) {
    if (player.process) player.process->stop(0);
    player.process.reset();
  }

  void quit(Player& player) {
    if (!player.process) return;
    std::string response;
    if (player.process->send("5 quit")) player.process->read_response(options_.timeout, &response);
    player.process->stop(kQuitGraceSeconds);
    player.process.reset();
  }

  // Sends one command and waits for a success answer; anything else is a forfeit.
  bool ask(int index, const std::string& command, std::string* answer, Forfeit* forfeit) {
    Player& player = players_[index];
    const std::string id = command.substr(0, command.find(' '));
    ++commands_;
    std::string received;
    std::string problem;
    if (!player.process->send(command)) {
      problem = "the engine stopped reading (" + player.process->exit_description() + ")";
    } else {
      switch (player.process->read_response(options_.timeout, &received)) {
        case EngineProcess::Read::kTimeout:
          problem = "no answer within " + format_seconds(options_.timeout);
          break;
        case EngineProcess::Read::kClosed:
          problem = "the engine ended (" + player.process->exit_description() + ")";
          break;
        case EngineProcess::Read::kResponse:
          if (received == "=" + id || received.rfind("=" + id + " ", 0) == 0) {
            *answer = received.size() > id.size() + 1 ? received.substr(id.size() + 2) : "";
            return true;
          }
          problem = received[0] == '?' ? "the engine refused" : "a malformed answer";
          break;
      }
    }
    return blame(index, command, received, problem, forfeit);
  }

  // Fills in the forfeit of engine `index`; always false, for the caller to return.
  bool blame(int index, const std::string& command, const std::string& received,
             const std::string& problem, Forfeit* forfeit) const {
    const Player& player = players_[index];
    forfeit->player = index;
    forfeit->message = std::string("engine ") + player.label + " (" + player.command + "): sent '" +
                       command + "', received " +
                       (received.empty() ? "nothing" : "'" + received + "'") + ": " + problem;
    return false;
  }

  static std::string format_seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
  }

  // The engine's square for the side to move, checked against the runner's own position.
  bool ask_move(int index, int side, std::string* square, Forfeit* forfeit) {
    const std::string command = std::string("12 genmove ") + kColourWord[side];
    if (!ask(index, command, square, forfeit)) return false;
    const int index_of_square = parse_square(square->c_str());
    const bool well_formed = index_of_square >= 0;
    if (well_formed && (position_.legal & square_bit(index_of_square))) return true;
    return blame(index, command, "=12 " + *square, well_formed ? "an illegal move" : "not a square",
                 forfeit);
  }

  // Plays the move of engine `mover` on the runner's position, then tells both engines about it.
  bool tell_both(int mover, const std::string& move, Forfeit* forfeit) {
    const int square = move == "-" ? kPass : parse_square(move.c_str());
    if (::play(&position_, square) == MoveResult::kRefused) {
      return blame(mover, "10 move " + move, "", "an illegal move", forfeit);
    }
    std::string answer;
    for (int k = 0; k < kPlayers; ++k) {
      if (!ask(k, "10 move " + move, &answer, forfeit)) return false;
    }
    return true;
  }

  void play(int game) {
    // player_of[side]: index of the engine that plays that colour this game
    const bool swapped = options_.swap && game % 2 == 0;
    const int player_of[2] = {swapped ? 1 : 0, swapped ? 0 : 1};
    position_ = kStartPosition;
    Forfeit forfeit;
    std::string answer;
    int ply = 0;
    for (int k = 0; k < kPlayers && forfeit.player < 0; ++k)
      ask(k, "7 reset_board", &answer, &forfeit);
    while (forfeit.player < 0 && !position_.game_over) {
      const int side = position_.ply_count;
      std::string square = "-";
      if (position_.legal != kPassMarker && !ask_move(player_of[side], side, &square, &forfeit))
        break;
      if (!tell_both(player_of[side], square, &forfeit)) break;
      ++ply;
      if (single_game()) {
        std::fprintf(report_, "%3d. %s %s\n", ply, kColourWord[side], square.c_str());
      }
    }
    if (forfeit.player >= 0) {
      record_forfeit(game, player_of, forfeit);
      return;
    }
    record_result(game, player_of);
  }

  void record_forfeit(int game, const int* player_of, const Forfeit& forfeit) {
    const int winner = 1 - forfeit.player;
    tallies_[forfeit.player].forfeits++;
    tallies_[forfeit.player].losses++;
    tallies_[winner].wins++;
    const int side = player_of[kBlack] == forfeit.player ? 0 : 1;
    report_line(game, player_of,
                std::string("forfeit by ") + kColourWord[side] + " " + forfeit.message);
    // A faulty engine may be stuck or gone: both start afresh for the next game.
    for (Player& player : players_) stop(player);
  }

  void record_result(int game, const int* player_of) {
    const int discs[2] = {std::popcount(position_.black), std::popcount(position_.white)};
    const int difference = discs[0] - discs[1];
    const std::string result = difference > 0   ? "B+" + std::to_string(difference)
                               : difference < 0 ? "W+" + std::to_string(-difference)
                                                : "Draw";
    Forfeit forfeit;
    std::string answer;
    for (int k = 0; k < kPlayers; ++k) ask(k, "13 game_over " + result, &answer, &forfeit);

    for (int side = 0; side < kPlayers; ++side) {
      Tally& tally = tallies_[player_of[side]];
      const int own = side == kBlack ? difference : -difference;
      tally.disc_difference += own;
      tally.finished++;
      if (own > 0) tally.wins++;
      if (own < 0) tally.losses++;
      if (own == 0) tally.draws++;
    }
    const std::string winner = difference == 0
                                   ? "draw"
                                   : std::string(kColourName[difference > 0 ? 0 : 1]) + " wins (" +
                                         players_[player_of[difference > 0 ? 0 : 1]].label + ")";
    if (single_game()) print_board();
    report_line(
        game, player_of,
        "Black " + std::to_string(discs[0]) + " White " + std::to_string(discs[1]) + ": " + winner);
    if (forfeit.player >= 0) {
      std::fprintf(report_, "game %d: after the end, %s\n", game, forfeit.message.c_str());
      for (Player& player : players_) stop(player);
    }
  }

  void report_line(int game, const int* player_of, const std::string& text) {
    if (progress_only()) {
      std::fprintf(report_, "\rgame %d/%d", game, options_.games);
      if (game == options_.games) std::fputc('\n', report_);
      std::fflush(report_);
      return;
    }
    std::fprintf(report_, "game %d: black %c, white %c: %s\n", game,
                 players_[player_of[kBlack]].label, players_[player_of[1 - kBlack]].label,
                 text.c_str());
  }

  void print_board() {
    std::fputs("   a b c d e f g h\n", report_);
    for (int row = 0; row < kBoardSide; ++row) {
      std::fprintf(report_, "%d ", row + 1);
      for (int column = 0; column < kBoardSide; ++column) {
        const U64 bit = square_bit(row * kBoardSide + column);
        std::fprintf(report_, " %c",
                     (position_.black & bit)   ? 'X'
                     : (position_.white & bit) ? 'O'
                                               : '.');
      }
      std::fputc('\n', report_);
    }
  }

  void summarise(double seconds) {
    for (int k = 0; k < kPlayers; ++k) {
      const Tally& tally = tallies_[k];
      std::fprintf(report_, "%c: %d wins, %d losses, %d draws", players_[k].label, tally.wins,
                   tally.losses, tally.draws);
      if (tally.forfeits > 0) std::fprintf(report_, " (%d losses by forfeit)", tally.forfeits);
      std::fprintf(report_, ", average disc difference %+.2f\n",
                   tally.finished > 0 ? tally.disc_difference / tally.finished : 0.0);
    }
    std::fprintf(report_, "%d games in %.2f s: %.1f games/s, %.0f commands/s\n", options_.games,
                 seconds, options_.games / seconds, commands_ / seconds);
  }

  const Options& options_;
  std::FILE* report_;
  Othello position_{};
  Player players_[kPlayers];
  Tally tallies_[kPlayers];
  long commands_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // An engine that dies mid-write must not take the runner with it.
  std::signal(SIGPIPE, SIG_IGN);
  Options options;
  options.command[0] = options.command[1] = default_engine();
  const char* error = nullptr;
  if (!parse_options(argc, argv, &options, &error)) return usage(error);
  Referee referee(options, stdout);
  return referee.run();
}
