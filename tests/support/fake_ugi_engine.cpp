// A misbehaving UGI engine for the match runner's tests. It speaks the dialogue and plays the
// lowest legal square of every position (0000 when a pass is due), except where its one argument
// says otherwise; on its second `go`:
//   illegal      answers a square that holds a disc
//   pass         passes while a square is legal
//   words        answers "bestmove SQUARE ponder SQUARE"
//   crash        aborts without answering
//   exit         exits without answering
//   stall        never answers
// Other arguments act elsewhere:
//   mute         never answers anything
//   no-pass      answers a1 whenever a pass is due
//   wrong-result answers `query result` with the other side's win
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "notation.h"
#include "rules.h"

namespace {

constexpr const char* kPassText = "0000";

// The position of a `position` line: the start or a FEN, then the moves, as far as they are legal.
Othello read_position(std::istringstream* words) {
  Othello position = kStartPosition;
  std::string word;
  *words >> word;
  if (word == "fen") {
    std::string board, side;
    std::string error;
    *words >> board >> side;
    read_ugi_fen(board, side, &position, &error);
  }
  *words >> word;
  while (*words >> word) {
    int move = kPass;
    if (parse_move(word.c_str(), kPassText, &move)) play(&position, move);
  }
  return position;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "mute") {
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  Othello position = kStartPosition;
  int goes = 0;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    std::istringstream words(buffer);
    std::string command;
    words >> command;
    std::string answer;
    if (command == "ugi") {
      answer = "id name fake-ugi\nid author the tests\nugiok";
    } else if (command == "isready") {
      answer = "readyok";
    } else if (command == "position") {
      position = read_position(&words);
    } else if (command == "query") {
      std::string what;
      words >> what;
      const int black_ahead = final_disc_difference(position);
      const bool black_wins = mode == "wrong-result" ? black_ahead < 0 : black_ahead > 0;
      const bool white_wins = mode == "wrong-result" ? black_ahead > 0 : black_ahead < 0;
      answer = what == "p1turn"
                   ? ((position.ply_count & 1) == 0 ? "response true" : "response false")
               : what == "gameover"  ? (position.game_over ? "response true" : "response false")
               : !position.game_over ? "response none"
               : black_wins          ? "response p1win"
               : white_wins          ? "response p2win"
                                     : "response draw";
    } else if (command == "go") {
      const U64 legal = legal_squares(position);
      std::string move = legal != 0 ? move_text(std::countr_zero(legal), kPassText) : kPassText;
      if (legal == 0 && mode == "no-pass") move = "a1";
      if (++goes == 2) {
        if (mode == "illegal") move = "d4";
        if (mode == "pass") move = kPassText;
        if (mode == "words") move += " ponder " + move;
        if (mode == "crash") std::abort();
        if (mode == "exit") return 3;
        if (mode == "stall") pause();
      }
      answer = "info depth 1 score 0\nbestmove " + move;
    } else if (command == "quit") {
      return 0;
    }
    if (!answer.empty()) {
      std::printf("%s\n", answer.c_str());
      std::fflush(stdout);
    }
  }
  return 0;
}
