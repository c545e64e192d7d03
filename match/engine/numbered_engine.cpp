/*
 * Drives the engine through ask(), which sends one command and accepts an answer that carries the
 * same id. The ids are fixed numbers, one for each kind of command, so two `move` commands share
 * theirs and an answer must be read before the next command is sent. The methods build the command
 * text, and genmove() also parses the answer into a move.
 */
#include "numbered_engine.h"

#include "notation.h"

bool NumberedEngine::ask(const std::string& command, std::string* answer, Failure* failure,
                         bool may_refuse) {
  // The id is what stands before the first space: "10 move d3" gives "10".
  const std::string id = command.substr(0, command.find(' '));
  std::string received;
  if (!send(command, failure) || !receive_answer(&received, failure)) return false;
  // The answer's id must be the command's whole: "=12 d3" is no answer to "1 name".
  const bool for_this = received.compare(1, id.size(), id) == 0 &&
                        (received.size() == id.size() + 1 || received[id.size() + 1] == ' ');
  // "? text" without an id: the engine could not read the command at all.
  const bool unread = received[0] == '?' && (received.size() == 1 || received[1] == ' ');
  if (!for_this)
    return unread ? refused(failure) : malformed(failure, "not an answer to this command");
  // An accepted refusal leaves `*answer` as it was. On success the text starts after the sign, the
  // id and one space: in "=12 d3" the id has 2 characters, so the text starts at index 4 and is
  // "d3"; "=12" alone gives an empty text.
  if (received[0] == '?') return may_refuse || refused(failure);
  *answer = received.size() > id.size() + 1 ? received.substr(id.size() + 2) : "";
  return true;
}

bool NumberedEngine::ask_name(std::string* name, Failure* failure) {
  return ask("1 name", name, failure);
}

std::string NumberedEngine::protocol_advice() const {
  return "vesk-match spoke the numbered protocol to it; if it speaks GTP, give it as " +
         given_as(Protocol::kGtp);
}

bool NumberedEngine::new_game(Failure* failure) {
  std::string answer;
  return ask("7 reset_board", &answer, failure);
}

bool NumberedEngine::play(int /*side*/, int move, Failure* failure) {
  std::string answer;
  return ask("10 move " + move_text(move, kNumberedPassWord), &answer, failure);
}

bool NumberedEngine::genmove(int side, int* move, Failure* failure) {
  std::string answer;
  if (!ask(std::string("12 genmove ") + kColourWords[side], &answer, failure)) return false;
  if (parse_move(answer.c_str(), kNumberedPassWord, move, Letters::kLowerCase)) return true;
  return malformed(failure, "not a square");
}

bool NumberedEngine::game_over(const std::string& result, Failure* failure) {
  std::string answer;
  return ask("13 game_over " + result, &answer, failure);
}

// An engine that keeps no clock may refuse to be told one: the runner keeps it all the same.
bool NumberedEngine::clocks(const ClockReading (&clocks)[2], Failure* failure) {
  for (const int side : {kBlackSide, kWhiteSide}) {
    const ClockReading& clock = clocks[side];
    if (!clock.running) continue;
    std::string command = "16 time_left ";
    command.append(kColourWords[side]).append(" ");
    // Rounded down to whole milliseconds: 1234.9 ms is told as 1234, so the engine never hears of
    // more time than is left.
    command += std::to_string(std::chrono::floor<std::chrono::milliseconds>(clock.left).count());
    if (clock.moves_to_go > 0) command.append(" ").append(std::to_string(clock.moves_to_go));
    std::string answer;
    if (!ask(command, &answer, failure, true)) return false;
  }
  return true;
}
