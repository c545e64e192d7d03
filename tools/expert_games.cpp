/*
 * Turns a text of recorded games into ExpertGame entries by replaying each one from the start
 * position. read_expert_games walks the lines and hands those that are not blank to read_game,
 * which splits off the four fields, plays the moves under the rules, and then holds STATE and the
 * recorded discs against the position reached. The first bad line ends the reading.
 */
#include "expert_games.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <utility>

#include "rules.h"

namespace {

constexpr int kSquareTextLength = 2;

// The count a finished game is recorded with: the final position's discs, the empty squares going
// to the side ahead (shared on a draw).
std::pair<int, int> final_count(const Othello& position) {
  // Black and White share all 64 squares here, so a difference d, Black minus White, gives Black
  // (64 + d) / 2: with d = 10 that is 37, and White gets 27.
  const int black = (kSquareCount + final_disc_difference(position)) / 2;
  return {black, kSquareCount - black};
}

constexpr const char* kStates[] = {"end", "end-recorded-differs", "cut"};

// Reads "B-W" into two counts of 0 to 64.
bool read_discs(const std::string& text, int* black, int* white) {
  const std::size_t dash = text.find('-');
  // The sum may fall short of 64, since a record can leave empty squares uncounted: 30-20 passes,
  // 40-30 does not.
  return dash != std::string::npos && read_int(text.substr(0, dash).c_str(), black) &&
         read_int(text.substr(dash + 1).c_str(), white) && *black >= 0 && *white >= 0 &&
         *black + *white <= kSquareCount;
}

// The game of one line, or what is wrong with it.
bool read_game(const std::string& line, ExpertGame* game, std::string* error) {
  std::istringstream words(line);
  std::string year;
  std::string moves;
  std::string discs;
  std::string state;
  std::string more;
  if (!(words >> year >> moves >> discs >> state) || (words >> more)) {
    *error = "not YEAR MOVES B-W STATE";
    return false;
  }
  if (!read_int(year.c_str(), &game->year)) {
    *error = "no year: " + year;
    return false;
  }
  if (!read_discs(discs, &game->recorded_black, &game->recorded_white)) {
    *error = "no disc count B-W: " + discs;
    return false;
  }
  if (moves.size() % kSquareTextLength != 0) {
    *error = "the moves are not two characters each";
    return false;
  }
  Othello position = kStartPosition;
  for (std::size_t at = 0; at < moves.size(); at += kSquareTextLength) {
    const std::string text = moves.substr(at, kSquareTextLength);
    const int square = parse_square(text.c_str(), Letters::kAnyCase);
    // The text leaves passes out, so a due pass is played and stored before the written move;
    // otherwise that move would be tried for the wrong side.
    if (must_pass(position)) {
      play(&position, kPass);
      game->moves.push_back(kPass);
    }
    // The number in the message counts written moves, not passes: at = 6 is move 4.
    if (square < 0 || play(&position, square) == MoveResult::kRefused) {
      *error = "move " + std::to_string(at / kSquareTextLength + 1) + " (" + text +
               ") is not a legal square";
      return false;
    }
    game->moves.push_back(square);
  }
  game->finished = position.game_over;
  if (std::find(std::begin(kStates), std::end(kStates), state) == std::end(kStates)) {
    *error = "no state (end, end-recorded-differs or cut): " + state;
    return false;
  }
  // `end-recorded-differs` says nothing of the count: whether a count differs depends on how a
  // draw with empty squares is counted.
  if (game->finished != (state != "cut")) {
    *error = "the state " + state + " does not fit the moves (" +
             (game->finished ? "a finished game" : "a game not finished") + ")";
    return false;
  }
  const auto [black, white] = final_count(position);
  if (state == "end" && (black != game->recorded_black || white != game->recorded_white)) {
    *error = "the recorded discs " + discs + " are not the final count " + std::to_string(black) +
             "-" + std::to_string(white);
    return false;
  }
  return true;
}

}  // namespace

bool read_expert_games(const std::string& text, const std::string& path,
                       std::vector<ExpertGame>* games, std::string* error) {
  // Games gather here first, so that a bad line late in the text leaves *games as it was.
  std::vector<ExpertGame> read;
  std::istringstream lines(text);
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    // The count has already gone up, so blank lines do not shift the line numbers reported.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    ExpertGame game;
    game.line = number;
    std::string why;
    if (!read_game(line, &game, &why)) {
      *error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    }
    read.push_back(std::move(game));
  }
  games->insert(games->end(), std::make_move_iterator(read.begin()),
                std::make_move_iterator(read.end()));
  return true;
}
