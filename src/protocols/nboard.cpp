#include "nboard.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine_name.h"
#include "ggf.h"
#include "lines.h"
#include "move_choice.h"
#include "notation.h"
#include "player.h"
#include "rules.h"
#include "search.h"
#include "time_control.h"

namespace {

constexpr int kProtocolVersion = 2;

// A `set game` line carries a whole game record, names and comments included; longer lines are
// refused rather than held.
constexpr std::size_t kMaxLineLength = 1 << 16;

constexpr char kControlStandIn = '?';

// The depth field of a `search` line whose value is an exact solve.
constexpr const char* kExactDepth = "100%";

struct Session {
  GgfGame game;  // the game so far; the position is its end
  int level = kRandomLevel;
  bool quit = false;  // the GUI said quit: the loop ends
};

// Writes one line and flushes it: the GUI waits for each. A control character quoted from the
// input (a carriage return would end the line for some GUIs) goes out as kControlStandIn.
class Output {
 public:
  explicit Output(std::FILE* out) : out_(out) {}
  void line(const std::string& text) {
    for (const char c : text) {
      std::fputc(std::iscntrl(static_cast<unsigned char>(c)) ? kControlStandIn : c, out_);
    }
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  void status(const std::string& text) { line(text.empty() ? "status" : "status " + text); }

 private:
  std::FILE* out_;
};

// A handler gets the rest of the line after its command name, blanks trimmed.
using Handler = void (*)(Session* session, std::string_view argument, Output* out);

struct Command {
  const char* name;  // one or two words
  Handler handler;
};

// ---------------------------------------------------------------------------------------------
// Words and numbers
// ---------------------------------------------------------------------------------------------

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the first word off `text`.
std::string_view take_word(std::string_view* text) {
  *text = trim(*text);
  std::size_t end = 0;
  while (end < text->size() && !is_blank((*text)[end])) ++end;
  const std::string_view word = text->substr(0, end);
  text->remove_prefix(end);
  return word;
}

// A whole word that is an integer, such as "12" or "-3", and no more.
bool read_whole_int(std::string_view word, int* value) {
  const std::size_t digits = !word.empty() && word[0] == '-' ? 1 : 0;
  if (word.size() == digits || word.find_first_not_of("0123456789", digits) != word.npos) {
    return false;
  }
  return read_int(std::string(word).c_str(), value);
}

std::string quoted(std::string_view text) {
  std::string result = "'";
  result.append(text);
  result += '\'';
  return result;
}

// A number of discs or seconds as NBoard writes them, two decimals, and never "-0.00".
std::string decimal(double value) {
  double rounded = std::round(value * 100) / 100;
  if (rounded == 0) rounded = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", rounded);
  return text;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------------
// Searches
// ---------------------------------------------------------------------------------------------

// What go and hint search with: the level, at least one ply for hint, which must give values, and
// for go the clock. The GUI's depth is the most it wants, whatever time is left over.
search::Limits session_limits(const Othello& position, int level, const Clock& clock = {}) {
  search::Limits limits = level_limits(std::max(level, 1), position, clock);
  limits.spare_depth = 0;
  return limits;
}

// The clock of the side to move as the game gives it: its control (TI, or TB and TW), less the
// seconds of its moves that carry a time, counted as vesk-match counts them. No control, no clock.
Clock clock_to_move(const GgfGame& game) {
  const int side = game.end.ply_count & 1;
  const TimeControl& control = game.time_controls[side];
  Clock to_move;
  if (control.kind == TimeControl::Kind::kNone) return to_move;
  to_move.running = true;
  GameClock clock(control);
  for (const GgfMove& move : game.moves) {
    if (move.side != side || !move.seconds) continue;
    clock.begin_move();
    clock.end_move(move_time_of_seconds(*move.seconds), Micros{0});
  }
  clock.begin_move();
  const ClockReading reading = clock.reading();
  to_move.left_ms = std::chrono::duration_cast<std::chrono::milliseconds>(reading.left).count();
  to_move.moves_to_go = reading.moves_to_go;
  if (control.kind == TimeControl::Kind::kBank) {
    to_move.increment_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(control.increment).count();
  }
  return to_move;
}

bool solves_exactly(const Othello& position, const search::Limits& limits) {
  return kSquareCount - std::popcount(position.black | position.white) <= limits.exact_empties;
}

// The limits that score the position after `move` the way `limits` score the position before it:
// one ply less in the midgame (none less for a pass, which fills no square), and an exact solve
// all the way down once the position is solved. A midgame position has more empty squares than
// twice its depth, so no board fills up within the depth, where an exact_empties of 0 would solve.
search::Limits limits_after(const search::Limits& limits, int move, bool exact) {
  search::Limits after;
  after.depth = exact ? 0 : move == kPass ? limits.depth : limits.depth - 1;
  after.exact_empties = exact ? kSquareCount : 0;
  return after;
}

// The moves the search expects from `position` on, whose search within `limits` gave `result`:
// its best move, then the best reply one ply shallower, and so on to the horizon or the end of
// the game. Each step searches again; `*nodes` counts their nodes.
std::string principal_variation(Othello position, search::Limits limits, search::Result result,
                                bool exact, std::uint64_t* nodes) {
  const auto at_the_end = [exact](const Othello& at, const search::Limits& left) {
    return at.game_over || (!exact && left.depth == 0);
  };
  std::string moves;
  while (!at_the_end(position, limits)) {
    moves += move_text(result.move, kGgfPassWord);
    limits = limits_after(limits, result.move, exact);
    play(&position, result.move);
    if (at_the_end(position, limits)) break;
    result = search_position(position, limits);
    *nodes += result.nodes;
  }
  return moves;
}

struct MoveValue {
  int move;
  search::Result reply;  // the search of the position after the move
  int score() const { return -reply.score; }
};

// The legal squares of the side to move, or the pass it must make.
std::vector<int> moves_of(const Othello& position) {
  if (must_pass(position)) return {kPass};
  std::vector<int> moves;
  for (U64 squares = position.legal; squares != 0; squares &= squares - 1) {
    moves.push_back(std::countr_zero(squares));
  }
  return moves;
}

void write_nodestats(std::uint64_t nodes, double seconds, Output* out) {
  out->line("nodestats " + std::to_string(nodes) + " " + decimal(seconds));
}

// ---------------------------------------------------------------------------------------------
// Handlers
// ---------------------------------------------------------------------------------------------

void nboard_version(Session*, std::string_view argument, Output* out) {
  int version;
  if (!read_whole_int(argument, &version) || version != kProtocolVersion) {
    out->status("unsupported protocol version " + quoted(argument));
    return;
  }
  out->line(std::string("set myname ") + kEngineName);
}

// The GUI's depth is the level: that many plies in the midgame, and the exact solve the level
// brings. Beyond the deepest level it searches at that one.
void set_depth(Session* session, std::string_view argument, Output* out) {
  int depth;
  if (!read_whole_int(argument, &depth) || depth < 1) {
    out->status("bad depth " + quoted(argument));
    return;
  }
  session->level = std::min(depth, kMaxLevel);
}

void set_game(Session* session, std::string_view argument, Output* out) {
  std::string error;
  // A GUI leaves out the passes, as the move command does.
  if (!read_ggf_game(std::string(argument), &session->game, &error, GgfPasses::kMayBeLeftOut)) {
    out->status("bad game: " + error);
  }
}

// A draw is worth what a draw is: the value is checked and not used.
void set_contempt(Session*, std::string_view argument, Output* out) {
  int contempt;
  if (!read_whole_int(argument, &contempt)) out->status("bad contempt " + quoted(argument));
}

void move(Session* session, std::string_view argument, Output* out) {
  GgfMove played;
  if (argument.find_first_of(" \t") != argument.npos ||
      !parse_ggf_move(std::string(argument).c_str(), &played)) {
    out->status("bad move " + quoted(argument));
    return;
  }
  // A square while a pass is due is the other side's move, the pass left out.
  const Othello& position = session->game.end;
  played.side = (position.ply_count & 1) ^ (must_pass(position) && played.move != kPass ? 1 : 0);
  if (!record_move(&session->game, played)) out->status("illegal move " + quoted(argument));
}

// The move to play, searched at the session's level (random at level 0, without an eval), and
// not played: the GUI sends it back with `move`.
void go(Session* session, std::string_view argument, Output* out) {
  const Othello& position = session->game.end;
  if (!argument.empty()) {
    out->status("go takes no argument");
    return;
  }
  if (position.game_over) {
    out->status("game over");
    return;
  }
  out->status("thinking");
  const auto start = std::chrono::steady_clock::now();
  if (session->level == kRandomLevel) {
    const int square = choose_move(position, kRandomLevel, Clock{});
    out->line("=== " + move_text(square < 0 ? kPass : square, kGgfPassWord));
  } else {
    const search::Result result = search_position(
        position, session_limits(position, session->level, clock_to_move(session->game)));
    const double seconds = seconds_since(start);
    write_nodestats(result.nodes, seconds, out);
    out->line("=== " + move_text(result.move, kGgfPassWord) + "/" +
              decimal(score_in_discs(result)) + "/" + decimal(seconds));
  }
  out->status("");
}

// The `count` best moves, best first, each with its line of play and its value: every move is
// searched one ply shallower than go searches the position, or solved when go would solve it.
void hint(Session* session, std::string_view argument, Output* out) {
  const Othello& position = session->game.end;
  int count;
  if (!read_whole_int(argument, &count) || count < 1) {
    out->status("bad hint count " + quoted(argument));
    return;
  }
  if (position.game_over) {
    out->status("game over");
    return;
  }
  out->status("thinking");
  const auto start = std::chrono::steady_clock::now();
  const search::Limits limits = session_limits(position, session->level);
  const bool exact = solves_exactly(position, limits);
  std::uint64_t nodes = 0;
  std::vector<MoveValue> values;
  for (const int move : moves_of(position)) {
    Othello after = position;
    play(&after, move);
    values.push_back({move, search_position(after, limits_after(limits, move, exact))});
    nodes += values.back().reply.nodes;
  }
  // Equal values keep the order of their squares.
  std::stable_sort(values.begin(), values.end(),
                   [](const MoveValue& a, const MoveValue& b) { return a.score() > b.score(); });
  values.resize(std::min(values.size(), static_cast<std::size_t>(count)));
  for (const MoveValue& value : values) {
    Othello after = position;
    play(&after, value.move);
    const std::string line = move_text(value.move, kGgfPassWord) +
                             principal_variation(after, limits_after(limits, value.move, exact),
                                                 value.reply, exact, &nodes);
    out->line("search " + line + " " + decimal(-score_in_discs(value.reply)) + " 0 " +
              (exact ? kExactDepth : std::to_string(limits.depth)));
  }
  write_nodestats(nodes, seconds_since(start), out);
  out->status("");
}

void ping(Session*, std::string_view argument, Output* out) {
  int number;
  if (!read_whole_int(argument, &number)) {
    out->status("bad ping " + quoted(argument));
    return;
  }
  out->line("pong " + std::string(argument));
}

// Vesk keeps no book: there is nothing to learn, and the GUI is told it is done.
void learn(Session*, std::string_view argument, Output* out) {
  if (!argument.empty()) {
    out->status("learn takes no argument");
    return;
  }
  out->line("learned");
}

// The GUI is done with the engine.
void quit(Session* session, std::string_view argument, Output* out) {
  if (!argument.empty()) {
    out->status("quit takes no argument");
    return;
  }
  session->quit = true;
}

const Command kCommands[] = {
    {"nboard", nboard_version},
    {"set depth", set_depth},
    {"set game", set_game},
    {"set contempt", set_contempt},
    {"move", move},
    {"go", go},
    {"hint", hint},
    {"ping", ping},
    {"learn", learn},
    {"quit", quit},
};

// The command whose name the line starts with, whole words and case-sensitively; *argument gets
// the rest of the line.
const Command* find_command(std::string_view line, std::string_view* argument) {
  for (const Command& command : kCommands) {
    std::string_view name = command.name;
    std::string_view rest = line;
    bool matches = true;
    while (matches && !name.empty()) matches = take_word(&name) == take_word(&rest);
    if (matches) {
      *argument = trim(rest);
      return &command;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------------------------

}  // namespace

int run_nboard_loop(std::FILE* in, std::FILE* out, int level) {
  Session session;
  session.level = level;
  Output output(out);
  std::string line;
  std::srand(clock_seed());
  for (;;) {
    std::size_t bad = 0;
    const io::LineRead status = io::read_line(in, kMaxLineLength, &line, &bad);
    if (status == io::LineRead::kEnd) break;
    if (status == io::LineRead::kTooLong) {
      output.status("line too long");
      continue;
    }
    if (status == io::LineRead::kMalformed) {
      output.status(io::malformed_line_text(line, bad));
      continue;
    }
    if (trim(line).empty()) continue;
    std::string_view argument;
    const Command* command = find_command(line, &argument);
    if (command == nullptr) {
      output.status("unknown command " + quoted(trim(line)));
      continue;
    }
    command->handler(&session, argument, &output);
    if (session.quit) break;
  }
  return 0;
}
