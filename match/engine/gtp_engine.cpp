/*
 * Talks to the engine through exchange(), which sends a command and reads the answer to its
 * closing empty line, so that the next command does not meet leftovers. genmove() remembers the
 * move it got in own_move_, play() uses that to skip telling the engine its own move, and
 * new_game() forgets it. The time commands go through tell(), which counts a refusal as success
 * but still fails when no whole answer came.
 */
#include "gtp_engine.h"

#include <cctype>

#include "notation.h"
#include "rules.h"

namespace {

// GTP counts time in whole seconds; an engine is never told more than it has.
std::string whole_seconds(Micros time) {
  // Rounded down: 1.999 s is told as 1, and a positive time under a second as 0.
  return std::to_string(std::chrono::floor<std::chrono::seconds>(time).count());
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool GtpEngine::exchange(const std::string& command, std::string* text, Failure* failure,
                         bool* refusal, bool whole_refusal) {
  std::string line;
  if (!send(command, failure) || !receive_answer(&line, failure)) return false;
  const bool refused_answer = line[0] == '?';
  if (refused_answer && !whole_refusal) return refused(failure);
  // Skips the status sign and the digits of an id: "=12 d3" leaves "d3", and so does "= d3", which
  // has no id.
  std::size_t id_end = 1;
  while (id_end < line.size() && std::isdigit(static_cast<unsigned char>(line[id_end]))) ++id_end;
  *text = trimmed(line.substr(id_end));
  // The lines up to the empty one that ends every answer belong to it.
  for (;;) {
    // Returns before `*refusal` is set, so the caller's false stays and a broken exchange is not
    // taken for a refusal.
    if (!receive_line(&line, failure, "empty line ending the answer")) return false;
    if (line.empty()) break;
    *text += "\n" + line;
  }
  if (refusal != nullptr) *refusal = refused_answer;
  return refused_answer ? refused(failure) : true;
}

bool GtpEngine::ask_name(std::string* name, Failure* failure) {
  // The first command an engine gets: a refusal here most likely comes from an engine of another
  // protocol, which would never send the empty line that ends a GTP answer.
  return exchange("name", name, failure, nullptr, false);
}

std::string GtpEngine::protocol_advice() const {
  return "vesk-match spoke GTP to it; if it speaks the numbered protocol, give it as " +
         given_as(Protocol::kNumbered) +
         "; if it speaks GTP only when told, add the option that tells it (Vesk's is --gtp)";
}

bool GtpEngine::new_game(Failure* failure) {
  // A move left over from the last game would otherwise swallow the same move when the new game
  // tells it.
  own_move_ = kNoMove;
  std::string text;
  return exchange("boardsize " + std::to_string(kBoardSide), &text, failure) &&
         exchange("clear_board", &text, failure);
}

bool GtpEngine::play(int side, int move, Failure* failure) {
  if (own_move_ == move) {
    // Used up once: after the engine's own pass, a pass by the opponent must still be sent.
    own_move_ = kNoMove;
    return true;
  }
  std::string text;
  bool refusal = false;
  const std::string command =
      std::string("play ") + kColourWords[side] + " " + move_text(move, kPassWord);
  // A refused pass leaves `refusal` true and counts as told; a lost answer leaves it false and
  // fails even for a pass.
  return exchange(command, &text, failure, &refusal) || (refusal && move == kPass);
}

bool GtpEngine::genmove(int side, int* move, Failure* failure) {
  std::string text;
  if (!exchange(std::string("genmove ") + kColourWords[side], &text, failure)) return false;
  if (!parse_move(text.c_str(), kPassWord, move)) return malformed(failure, "not a square");
  own_move_ = *move;
  return true;
}

bool GtpEngine::tell(const std::string& command, Failure* failure) {
  std::string text;
  bool refusal = false;
  return exchange(command, &text, failure, &refusal) || refusal;
}

bool GtpEngine::time_controls(int side, const TimeControl (&controls)[2], Failure* failure) {
  const TimeControl& control = controls[side];
  Micros main_time{0}, byo_yomi{0};
  int stones = 0;
  switch (control.kind) {
    case TimeControl::Kind::kNone:
      // Without a time control the engine gets no command at all.
      return true;
    case TimeControl::Kind::kPerMove:
      byo_yomi = control.base;
      stones = 1;
      break;
    case TimeControl::Kind::kBank:
      (control.moves > 0 ? byo_yomi : main_time) = control.base;
      stones = control.moves;
      break;
  }
  std::string command = "time_settings ";
  command.append(whole_seconds(main_time)).append(" ").append(whole_seconds(byo_yomi));
  command.append(" ").append(std::to_string(stones));
  return tell(command, failure);
}

bool GtpEngine::clocks(const ClockReading (&clocks)[2], Failure* failure) {
  for (const int side : {kBlackSide, kWhiteSide}) {
    if (!clocks[side].running) continue;
    std::string command = "time_left ";
    command.append(kColourWords[side]).append(" ").append(whole_seconds(clocks[side].left));
    command.append(" ").append(std::to_string(clocks[side].moves_to_go));
    if (!tell(command, failure)) return false;
  }
  return true;
}
