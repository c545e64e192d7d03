/*
 * Drives an NBoard engine by sending it whole games, single moves and `go`. Most of these commands
 * have no answer of their own, so a numbered ping after a new game shows that the engine has
 * caught up. The start position is kept in start_, because setting time controls sends the game
 * again from there. Only genmove reads a move, and it keeps the evaluation found beside it for
 * move_eval.
 */
#include "nboard_engine.h"

#include "ggf.h"
#include "notation.h"
#include "printable.h"
#include "rules.h"

namespace {

constexpr const char* kHello = "nboard 2";
constexpr const char* kNameAnnouncement = "set myname ";
constexpr const char* kMoveAnswer = "===";

// The text after `prefix` when `line` starts with it.
bool after_prefix(const std::string& line, const char* prefix, std::string* rest) {
  const std::string start = prefix;
  if (line.rfind(start, 0) != 0) return false;
  *rest = line.substr(start.size());
  return true;
}

}  // namespace

bool NBoardEngine::synchronise(Failure* failure) {
  // Each ping in a session has a new number, so a late pong to an earlier ping is read past and
  // not taken for this one.
  const std::string pong = "pong " + std::to_string(++pings_);
  if (!send("ping " + std::to_string(pings_), failure)) return false;
  for (std::string line; receive_line(&line, failure);) {
    std::string name;
    if (after_prefix(line, kNameAnnouncement, &name)) announced_name_ = name;
    if (line == pong) return true;
  }
  return false;
}

bool NBoardEngine::greet(std::string* error) {
  // A new process has announced nothing yet: the name of the one before it must not be reported as
  // its own.
  pings_ = 0;
  announced_name_.clear();
  Failure failure;
  if (send_line(kHello, &failure)) return true;
  *error = failure.problem;
  return false;
}

std::string NBoardEngine::protocol_advice() const {
  return "vesk-match spoke NBoard to it; if it speaks the numbered protocol, give it as " +
         given_as(Protocol::kNumbered) + "; if it speaks GTP, as " + given_as(Protocol::kGtp);
}

bool NBoardEngine::ask_name(std::string* name, Failure* failure) {
  if (!synchronise(failure)) return false;
  *name = announced_name_;
  return true;
}

bool NBoardEngine::set_start(const std::vector<GgfProperty>& clocks, Failure* failure) {
  GgfGame game;
  game.properties = {{"GM", "Othello"}, {"PC", "vesk-match"}};
  game.properties.insert(game.properties.end(), clocks.begin(), clocks.end());
  game.properties.emplace_back("TY", std::to_string(kBoardSide));
  game.start = start_;
  return send("set game " + write_ggf_game(game), failure) && synchronise(failure);
}

bool NBoardEngine::new_game(Failure* failure) { return new_game_from(kStartPosition, failure); }

bool NBoardEngine::new_game_from(const Othello& start, Failure* failure) {
  start_ = start;
  return set_start({}, failure);
}

bool NBoardEngine::time_controls(int /*side*/, const TimeControl (&controls)[2], Failure* failure) {
  // The game is set anew without moves, so this has to come before the first move is told.
  return set_start(ggf_clock_properties(controls), failure);
}

bool NBoardEngine::play(int side, int move, Failure* failure) {
  // A negative time stands for none given: play_timed then leaves the seconds out.
  return play_timed(side, move, Micros{-1}, failure);
}

bool NBoardEngine::play_timed(int /*side*/, int move, Micros used, Failure* failure) {
  GgfMove told{move, kBlackSide, {}, {}};
  if (used >= Micros{0}) told.seconds = seconds_of_ms(move_time_ms(used));
  return send("move " + ggf_move_text(told), failure);
}

bool NBoardEngine::genmove(int /*side*/, int* move, Failure* failure) {
  std::string line;
  // Cleared before asking, so that a failed request does not leave the previous move's evaluation
  // behind.
  move_eval_.reset();
  if (!send("go", failure)) return false;
  // Status and node counts may come first; the move is the line that starts with "===".
  for (;;) {
    if (!receive_line(&line, failure)) return false;
    std::string answer;
    if (!after_prefix(line, kMoveAnswer, &answer)) continue;
    mark_answer();
    // The base class noted the first line read, which may be a status line; a complaint about the
    // move should quote the move.
    failure->received = printable(line);
    const std::size_t first = answer.find_first_not_of(' ');
    answer = first == std::string::npos ? "" : answer.substr(first);
    // The evaluation is a note beside the move: one that cannot be read is left out.
    GgfMove noted;
    move_eval_ = parse_ggf_move(answer.substr(0, answer.find(' ')).c_str(), &noted) ? noted.eval
                                                                                    : std::nullopt;
    // "F5/1.25/3.1" is cut to "F5"; an answer with neither slash nor space is kept whole.
    answer = answer.substr(0, answer.find_first_of("/ "));
    if (parse_move(answer.c_str(), kGgfPassWord, move)) return true;
    return malformed(failure, "not a square");
  }
}
