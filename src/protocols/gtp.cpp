#include "gtp.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine_name.h"
#include "lines.h"
#include "move_choice.h"
#include "notation.h"
#include "numbers.h"
#include "player.h"
#include "rules.h"
#include "time_control.h"

namespace {

constexpr const char* kGtpVersion = "2";
constexpr const char* kGameName = "Othello";
constexpr const char* kSyntaxError = "syntax error";
constexpr const char* kIllegalMove = "illegal move";

// Room for a command line besides its line feed, and for an answer text with its terminator.
constexpr int kLineSize = 1024;
constexpr int kAnswerSize = 1024;

// The id, the command name and the most arguments a command takes; words beyond are counted, not
// stored, so that a surplus shows.
constexpr int kMaxArguments = 3;
constexpr int kMaxWords = 2 + kMaxArguments;

// time_settings: main time, byo-yomi time, byo-yomi stones. time_left: colour, time, stones.
constexpr int kTimeSettingsArity = 3;
constexpr int kTimeLeftArity = 3;

// Every recorded move places a disc, except a forced pass, which is always followed by a move
// that places one; passes after the end of the game are not recorded. So a game records at most
// two moves per square.
constexpr int kHistorySize = 2 * kSquareCount;

struct Session {
  Othello position = kStartPosition;
  Othello history[kHistorySize];  // the position before each recorded move, oldest first
  int moves = 0;
  bool quit = false;
  int level = kRandomLevel;  // genmove's strength, see choose_move
  Clock clocks[2];           // per side, from time_settings and time_left
};

// A handler reads its arguments (exactly as many as its table entry names) and writes its answer
// text, a kAnswerSize buffer that is empty on entry. It returns true when the command failed; the
// text then says why.
using Handler = bool (*)(Session* session, char** arguments, char* answer);

struct Command {
  const char* name;
  int arity;
  Handler handler;
};

// ---------------------------------------------------------------------------------------------
// Answers and arguments
// ---------------------------------------------------------------------------------------------

bool succeed(char* answer, const char* text) {
  std::snprintf(answer, kAnswerSize, "%s", text);
  return false;
}

bool fail(char* answer, const char* message) {
  succeed(answer, message);
  return true;
}

bool fail_out_of_turn(char* answer, int side) {
  std::snprintf(answer, kAnswerSize, "%s is to move", kColourWords[1 - side]);
  return true;
}

// The base's number reader (numbers.h) tells the syntax: a number out of every range is still a
// number, which the command then refuses by its own range.
bool is_integer(const char* text) {
  long long value = 0;
  return io::read_integer(text, std::numeric_limits<long long>::min(),
                          std::numeric_limits<long long>::max(),
                          &value) != io::NumberRead::kNotNumber;
}

bool is_number(const char* text) {
  constexpr double kMost = std::numeric_limits<double>::max();
  double value = 0;
  return io::read_decimal(text, -kMost, kMost, &value) != io::NumberRead::kNotNumber;
}

// ---------------------------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------------------------

int side_to_move(const Othello& position) { return position.ply_count & 1; }

// The position in which `side` makes its move: the current one, or, when the other side is to
// move but must pass, the one after that pass, which controllers leave implied. False when it is
// not `side`'s turn. Once the game is over, either side may be asked.
bool turn_for(const Othello& position, int side, Othello* turn) {
  *turn = position;
  if (position.game_over || side_to_move(position) == side) return true;
  if (!must_pass(position)) return false;
  play(turn, kPass);
  return true;
}

// Plays `move` (a square or kPass) for `side` and records the position before it for undo. An
// implied pass goes with the move, so that one undo takes back what the controller sent.
bool play_for(Session* session, int side, int move, char* answer) {
  Othello turn;
  if (!turn_for(session->position, side, &turn)) return fail_out_of_turn(answer, side);
  // After the end, a pass is all either side can do, and it changes nothing.
  if (turn.game_over) return move == kPass ? false : fail(answer, kIllegalMove);
  if (play(&turn, move) == MoveResult::kRefused) return fail(answer, kIllegalMove);
  session->history[session->moves++] = session->position;
  session->position = turn;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------------------------

bool gtp_protocol_version(Session*, char**, char* answer) { return succeed(answer, kGtpVersion); }

bool gtp_name(Session*, char**, char* answer) { return succeed(answer, kEngineName); }

bool gtp_version(Session*, char**, char* answer) { return succeed(answer, kEngineVersion); }

bool gtp_known_command(Session*, char** arguments, char* answer);
bool gtp_list_commands(Session*, char**, char* answer);

bool gtp_quit(Session* session, char**, char*) {
  session->quit = true;
  return false;
}

bool gtp_boardsize(Session*, char** arguments, char* answer) {
  if (!is_integer(arguments[0])) return fail(answer, kSyntaxError);
  long long size = 0;
  if (io::read_integer(arguments[0], kBoardSide, kBoardSide, &size) != io::NumberRead::kNumber) {
    return fail(answer, "unacceptable size");
  }
  return false;
}

// A new game reseeds the generator, as the numbered reset_board does.
bool gtp_clear_board(Session* session, char**, char*) {
  session->position = kStartPosition;
  session->moves = 0;
  std::srand(clock_seed());
  return false;
}

// Othello has no komi: the value is checked and ignored.
bool gtp_komi(Session*, char** arguments, char* answer) {
  return is_number(arguments[0]) ? false : fail(answer, kSyntaxError);
}

bool gtp_play(Session* session, char** arguments, char* answer) {
  int side;
  int move;
  if (!parse_colour(arguments[0], &side) || !parse_move(arguments[1], kPassWord, &move)) {
    return fail(answer, kSyntaxError);
  }
  return play_for(session, side, move, answer);
}

// The move is chosen at the session's level with the side's clock, and played.
bool gtp_genmove(Session* session, char** arguments, char* answer) {
  int side;
  if (!parse_colour(arguments[0], &side)) return fail(answer, kSyntaxError);
  Othello turn;
  if (!turn_for(session->position, side, &turn)) return fail_out_of_turn(answer, side);
  const int square = choose_move(turn, session->level, session->clocks[side]);
  const int move = square < 0 ? kPass : square;
  // A square drawn from the turn's legal squares, or the pass it leaves, is always taken.
  play_for(session, side, move, answer);
  write_move(move, kPassWord, answer);
  return false;
}

bool gtp_undo(Session* session, char**, char* answer) {
  if (session->moves == 0) return fail(answer, "cannot undo");
  session->position = session->history[--session->moves];
  return false;
}

// Row 1 at the top; X for Black, O for White; then the disc counts and whose turn it is.
bool gtp_showboard(Session* session, char**, char* answer) {
  const Othello& position = session->position;
  const char* turn = must_pass(position) ? " must pass" : " to move";
  std::snprintf(answer, kAnswerSize, "\n%sBlack %d, White %d, %s%s", board_grid(position).c_str(),
                std::popcount(position.black), std::popcount(position.white),
                position.game_over ? "game over" : kColourWords[side_to_move(position)],
                position.game_over ? "" : turn);
  return false;
}

// The score as a finished game counts it, the empty squares going to the side ahead.
bool gtp_final_score(Session* session, char**, char* answer) {
  const int difference = final_disc_difference(session->position);
  if (difference == 0) return succeed(answer, "0");
  std::snprintf(answer, kAnswerSize, "%c+%d", difference > 0 ? 'B' : 'W', std::abs(difference));
  return false;
}

// A clock of `seconds` for `stones` own moves (0: the rest of the game), both integers. A time at
// or below zero is a clock with no time left, one beyond int a clock without end.
Clock clock_of(const char* seconds, const char* stones) {
  int whole_seconds = 0;
  if (!read_int(seconds, &whole_seconds)) {
    whole_seconds = seconds[0] == '-' ? 0 : std::numeric_limits<int>::max();
  }
  int moves = 0;
  read_int(stones, &moves);
  Clock clock;
  clock.running = true;
  clock.left_ms = std::int64_t{std::max(whole_seconds, 0)} * kMsPerSecond;
  clock.moves_to_go = std::max(moves, 0);
  return clock;
}

// Main time starts both clocks for the whole game; without it, byo-yomi time starts them for its
// stones; with neither there is no limit.
bool gtp_time_settings(Session* session, char** arguments, char* answer) {
  // A value beyond int counts as none.
  int values[kTimeSettingsArity] = {};
  for (int k = 0; k < kTimeSettingsArity; ++k) {
    if (!is_integer(arguments[k])) return fail(answer, kSyntaxError);
    read_int(arguments[k], &values[k]);
  }
  const int main_time = values[0], byo_yomi = values[1], stones = values[2];
  Clock clock;
  if (main_time > 0) {
    clock = clock_of(arguments[0], "0");
  } else if (byo_yomi > 0 && stones > 0) {
    clock = clock_of(arguments[1], arguments[2]);
  }
  for (Clock& side_clock : session->clocks) side_clock = clock;
  return false;
}

// The seconds the side has left, and the stones they are for (0: in main time).
bool gtp_time_left(Session* session, char** arguments, char* answer) {
  int side;
  if (!parse_colour(arguments[0], &side) || !is_integer(arguments[1]) ||
      !is_integer(arguments[2])) {
    return fail(answer, kSyntaxError);
  }
  session->clocks[side] = clock_of(arguments[1], arguments[2]);
  return false;
}

bool gtp_set_game(Session*, char** arguments, char* answer) {
  return same_word_any_case(arguments[0], "othello") ? false : fail(answer, "unsupported game");
}

bool gtp_list_games(Session*, char**, char* answer) { return succeed(answer, kGameName); }

const Command kCommands[] = {
    {"protocol_version", 0, gtp_protocol_version},
    {"name", 0, gtp_name},
    {"version", 0, gtp_version},
    {"known_command", 1, gtp_known_command},
    {"list_commands", 0, gtp_list_commands},
    {"quit", 0, gtp_quit},
    {"boardsize", 1, gtp_boardsize},
    {"clear_board", 0, gtp_clear_board},
    {"komi", 1, gtp_komi},
    {"play", 2, gtp_play},
    {"genmove", 1, gtp_genmove},
    {"undo", 0, gtp_undo},
    {"showboard", 0, gtp_showboard},
    {"final_score", 0, gtp_final_score},
    {"time_settings", kTimeSettingsArity, gtp_time_settings},
    {"time_left", kTimeLeftArity, gtp_time_left},
    {"set_game", 1, gtp_set_game},
    {"list_games", 0, gtp_list_games},
};

// Command names are matched whole and case-sensitively, as GTP has them.
const Command* find_command(const char* name) {
  for (const Command& command : kCommands) {
    if (std::strcmp(command.name, name) == 0) return &command;
  }
  return nullptr;
}

bool gtp_known_command(Session*, char** arguments, char* answer) {
  return succeed(answer, find_command(arguments[0]) != nullptr ? "true" : "false");
}

bool gtp_list_commands(Session*, char**, char* answer) {
  char* out = answer;
  for (const Command& command : kCommands) {
    if (out != answer) *out++ = '\n';
    std::strcpy(out, command.name);
    out += std::strlen(command.name);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

// Reads one line into `line` as every protocol of the engine reads lines (lines.h), then the way
// GTP prepares it: tabs turned into spaces and everything from a `#` on dropped as a comment.
io::LineRead read_line(std::FILE* in, char* line, const char** problem) {
  std::string read;
  std::size_t bad = 0;
  const io::LineRead status = io::read_line(in, kLineSize - 1, &read, &bad);
  if (status == io::LineRead::kMalformed) *problem = io::malformed_line_text(read, bad);
  if (status != io::LineRead::kLine) read.clear();
  read.erase(std::min(read.find('#'), read.size()));
  std::replace(read.begin(), read.end(), '\t', ' ');
  std::memcpy(line, read.c_str(), read.size() + 1);
  return status;
}

bool is_id(const char* word) {
  for (const char* c = word; *c != '\0'; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// "=id text" or "?id text" (the id only when the command gave one), then the empty line that
// ends every answer.
void write_answer(std::FILE* out, const char* id, bool failed, const char* text) {
  std::fputc(failed ? '?' : '=', out);
  if (id != nullptr) std::fputs(id, out);
  std::fputc(' ', out);
  std::fputs(text, out);
  std::fputs("\n\n", out);
  std::fflush(out);
}

}  // namespace

int run_gtp_loop(std::FILE* in, std::FILE* out, int level) {
  Session session;
  session.level = level;
  char line[kLineSize];
  char answer[kAnswerSize];
  char* words[kMaxWords];
  std::srand(clock_seed());

  while (!session.quit) {
    const char* problem = nullptr;
    const io::LineRead status = read_line(in, line, &problem);
    if (status == io::LineRead::kEnd) break;
    if (status == io::LineRead::kTooLong) problem = "line too long";
    if (problem != nullptr) {
      write_answer(out, nullptr, true, problem);
      continue;
    }
    const int count = split_words(line, words, kMaxWords);
    if (count == 0) continue;

    const int first = is_id(words[0]) ? 1 : 0;
    const char* id = first == 1 ? words[0] : nullptr;
    const Command* command = first < count ? find_command(words[first]) : nullptr;
    answer[0] = '\0';
    bool failed;
    if (command == nullptr) {
      failed = fail(answer, "unknown command");
    } else if (count - first - 1 != command->arity) {
      failed = fail(answer, kSyntaxError);
    } else {
      failed = command->handler(&session, words + first + 1, answer);
    }
    write_answer(out, id, failed, answer);
  }
  return 0;
}
