/*
 * Drives a UGI engine, which is told the whole game before each move it is asked for. play,
 * time_controls and clocks send nothing: they store moves, increments and clock readings, which
 * genmove turns into a position line and a `go` line. The handshake runs once per process, on the
 * first ask_name or new_game, and collects the engine's name and options on the way. genmove
 * leaves the stored game alone, so the engine's own move must be told back through play like the
 * opponent's. At the end of the game the engine is asked whether it agrees on the result.
 */
#include "ugi_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include "notation.h"
#include "printable.h"

namespace {

// A pass, asked or told: UCI's null move.
constexpr const char* kPassText = "0000";
constexpr const char* kBestMove = "bestmove ";
constexpr const char* kResponse = "response ";
constexpr const char* kNameLine = "id name ";
constexpr const char* kOptionLine = "option name ";
constexpr const char* kOptionType = " type ";

// The option an `option name NAME type ...` line declares (a name may hold spaces).
std::string declared_option(const std::string& line) {
  const std::string rest = line.substr(std::string(kOptionLine).size());
  // "option name Hash Size type spin" gives "Hash Size"; without a type the whole rest is the
  // name.
  return rest.substr(0, rest.find(kOptionType));
}

// Option names are told apart without regard to case, as `setoption` reads them.
bool same_option(const std::string& one, const std::string& other) {
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  return std::ranges::equal(one, other, [](unsigned char a, unsigned char b) {
    return std::tolower(a) == std::tolower(b);
  });
}

std::string milliseconds(Micros time) {
  // Rounded down, so the engine is not told more time than it has: 1999 microseconds give "1".
  return std::to_string(std::chrono::floor<std::chrono::milliseconds>(time).count());
}

// What `query result` answers for a result told as "B+12", "W+4" or "Draw".
std::string result_word(const std::string& result) {
  return result.starts_with("B+") ? "p1win" : result.starts_with("W+") ? "p2win" : "draw";
}

}  // namespace

bool UgiEngine::await(const std::string& command, const std::string& expected, Failure* failure) {
  if (!send(command, failure)) return false;
  // Reads until a line equals the expected one exactly. Names and options are picked up on the
  // way, and other lines are passed over.
  for (std::string line; receive_line(&line, failure, ("'" + expected + "'").c_str());) {
    if (line.starts_with(kNameLine)) announced_name_ = line.substr(std::string(kNameLine).size());
    if (line.starts_with(kOptionLine)) declared_options_.push_back(declared_option(line));
    if (line == expected) return true;
  }
  return false;
}

bool UgiEngine::greet(std::string*) {
  // Only notes that the new process needs a handshake, which waits for a call that has a Failure
  // to report in.
  greeted_ = false;
  return true;
}

bool UgiEngine::handshake(Failure* failure) {
  announced_name_.clear();
  declared_options_.clear();
  if (!await("ugi", "ugiok", failure)) return false;
  for (const auto& [name, value] : settings().options) {
    // Checked after `ugiok`, when the engine has listed its options. An undeclared one stops the
    // handshake with a message that lists the declared ones.
    if (std::ranges::none_of(declared_options_, [&](const std::string& option) {
          return same_option(option, name);
        })) {
      std::string declared;
      for (const std::string& option : declared_options_) {
        declared += (declared.empty() ? "" : ", ") + printable(option);
      }
      failure->received = "ugiok";
      return unknown_setting(
          failure, "option." + printable(name) + "= names no option it declares (" +
                       (declared.empty() ? "it declares none" : "its options: " + declared) + ")");
    }
    if (!send_line("setoption name " + name + " value " + value, failure)) return false;
  }
  // `setoption` has no answer, so `readyok` is what shows that the options were read. If it does
  // not come, greeted_ stays false and the next call shakes hands again.
  greeted_ = await("isready", "readyok", failure);
  return greeted_;
}

std::string UgiEngine::protocol_advice() const {
  return "vesk-match spoke UGI to it; if it speaks the numbered protocol, give it as " +
         given_as(Protocol::kNumbered) + "; if it speaks UGI only when told, add the option that " +
         "tells it (Vesk's is --ugi)";
}

bool UgiEngine::ask_name(std::string* name, Failure* failure) {
  if (!greeted_ && !handshake(failure)) return false;
  *name = announced_name_;
  return true;
}

bool UgiEngine::new_game(Failure* failure) { return new_game_from(kStartPosition, failure); }

bool UgiEngine::new_game_from(const Othello& start, Failure* failure) {
  start_ = start;
  position_ = start;
  moves_.clear();
  // A clock reading left from the last game must not reach the first `go` of this one.
  clocked_ = false;
  if (!greeted_ && !handshake(failure)) return false;
  return send_line("uginewgame", failure) && await("isready", "readyok", failure);
}

bool UgiEngine::play(int /*side*/, int move, Failure*) {
  ::play(&position_, move);
  moves_.push_back(move);
  return true;
}

std::string UgiEngine::position_command() const {
  const bool from_start =
      start_.black == kStartBlack && start_.white == kStartWhite && start_.ply_count == kBlackSide;
  std::string command = from_start ? "position startpos" : "position fen " + ugi_fen(start_);
  // Moves are counted from start_, not from position_, which already includes them.
  if (!moves_.empty()) command += " moves " + move_list_text(moves_, kPassText);
  return command;
}

bool UgiEngine::time_controls(int /*side*/, const TimeControl (&controls)[2], Failure*) {
  for (const int side : {kBlackSide, kWhiteSide}) {
    // Only a bank has an increment to report; the other kinds of control send an increment of 0.
    increments_[side] =
        controls[side].kind == TimeControl::Kind::kBank ? controls[side].increment : Micros{0};
  }
  return true;
}

bool UgiEngine::clocks(const ClockReading (&clocks)[2], Failure*) {
  clocks_[kBlackSide] = clocks[kBlackSide];
  clocks_[kWhiteSide] = clocks[kWhiteSide];
  clocked_ = true;
  return true;
}

bool UgiEngine::genmove(int side, int* move, Failure* failure) {
  std::string go = "go";
  if (clocked_) {
    for (const int colour : {kBlackSide, kWhiteSide}) {
      // A colour without a running clock is left out. With 61.5 s and an increment of 1 s for
      // Black alone, the line is "go p1time 61500 p1inc 1000".
      if (!clocks_[colour].running) continue;
      const std::string player = colour == kBlackSide ? "p1" : "p2";
      go += " " + player + "time " + milliseconds(clocks_[colour].left) + " " + player + "inc " +
            milliseconds(increments_[colour]);
    }
    // Sent for the side to move alone, since `movestogo` does not name a player.
    if (clocks_[side].running && clocks_[side].moves_to_go > 0) {
      go += " movestogo " + std::to_string(clocks_[side].moves_to_go);
    }
  }
  // A reading serves one `go`: without a new call of clocks, the next request carries no times.
  clocked_ = false;
  // The position goes by send_line, so it is not counted and sets no deadline; the time for the
  // move starts once `go` is written.
  if (!send_line(position_command(), failure) || !send(go, failure)) return false;
  // Info lines and anything else may come first; the answer is the line that starts bestmove.
  for (std::string line; receive_line(&line, failure, "bestmove");) {
    if (!line.starts_with(kBestMove)) continue;
    mark_answer();
    failure->received = printable(line);
    const std::string text = line.substr(std::string(kBestMove).size());
    // Stricter than reading the first word: "bestmove f5 ponder d6" is a malformed answer.
    if (text.find(' ') != std::string::npos) {
      return malformed(failure, "not two words: 'bestmove MOVE'");
    }
    if (!parse_move(text.c_str(), kPassText, move, Letters::kLowerCase)) {
      return malformed(failure, "not a square in lower case or 0000");
    }
    return true;
  }
  return false;
}

bool UgiEngine::query(const std::string& what, std::string* answer, Failure* failure) {
  if (!send("query " + what, failure)) return false;
  for (std::string line; receive_line(&line, failure, "response");) {
    if (!line.starts_with(kResponse)) continue;
    *answer = line.substr(std::string(kResponse).size());
    return true;
  }
  return false;
}

bool UgiEngine::game_over(const std::string& result, Failure* failure) {
  // A game that ended before the board was finished is not asked about, as the engine could not
  // know of its end from the moves.
  if (!position_.game_over) return true;
  std::string answer;
  if (!send_line(position_command(), failure) || !query("gameover", &answer, failure)) {
    return false;
  }
  if (answer != "true") return malformed(failure, "the game is over: 'response true' is due");
  if (!query("result", &answer, failure)) return false;
  // The engine must agree with the runner: "B+12" makes `p1win` the due answer.
  const std::string expected = result_word(result);
  if (answer == expected) return true;
  const std::string problem = "the result is " + result + ": 'response " + expected + "' is due";
  return malformed(failure, problem.c_str());
}
