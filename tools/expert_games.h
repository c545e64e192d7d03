// Game lists of strong players, one game a line: `YEAR MOVES B-W STATE`, the form in which the
// archive of tournament games (wthor-games.txt) is kept. MOVES are the squares played, two
// characters each, passes left out (a pass is forced, so it is implied wherever the side to move
// has no square); B-W are the discs of Black and White as recorded; STATE says how far the
// recorded discs can be trusted: `end` (the game is over and they are the final position's
// count, empty squares to the winner), `end-recorded-differs` (the game is over but the record
// says otherwise) or `cut` (the game stops before its end, a resignation or a time loss, and they
// are the result the players agreed).
#pragma once

#include <string>
#include <vector>

#include "notation.h"

struct ExpertGame {
  int line = 0;  // its line in the file, from 1
  int year = 0;
  MoveList moves;  // with kPass wherever a pass was due
  int recorded_black = 0;
  int recorded_white = 0;
  bool finished = false;  // the moves reach the end of the game
};

// Every game of `text` (the file at `path`, for messages), added to *games. Every game is
// replayed: a line that is not `YEAR MOVES B-W STATE`, a move that is no square or not legal, a
// STATE that the moves contradict (`end` or `end-recorded-differs` where the game goes on, `cut`
// where it is over) or an `end` whose count is not the final position's is an error naming the
// file and line, and nothing is added then. Blank lines are skipped.
bool read_expert_games(const std::string& text, const std::string& path,
                       std::vector<ExpertGame>* games, std::string* error);
