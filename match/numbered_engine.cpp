/*
 * Turns engine calls into numbered commands, sent one at a time through ask(), which waits for the
 * answer and checks that it carries the command's number.
 */
#include "numbered_engine.h"

#include "notation.h"

bool NumberedEngine::ask(const std::string& command, std::string* answer, Failure* failure) {
  const std::string id = command.substr(0, command.find(' '));
  std::string received;
  if (!send(command, failure) || !receive_answer(&received, failure)) return false;
  // For "10 move ..." the id is "10": "=10" gives empty text and "=10 d3" gives "d3", taken from
  // offset 4. The space in the prefix keeps "=12" from passing as an answer to id 1.
  if (received == "=" + id || received.rfind("=" + id + " ", 0) == 0) {
    *answer = received.size() > id.size() + 1 ? received.substr(id.size() + 2) : "";
    return true;
  }
  return received[0] == '?' ? refused(failure) : malformed(failure);
}

bool NumberedEngine::ask_name(std::string* name, Failure* failure) {
  return ask("1 name", name, failure);
}

bool NumberedEngine::new_game(Failure* failure) {
  std::string answer;
  return ask("7 reset_board", &answer, failure);
}

// The command carries just the move, so the side is unused.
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
