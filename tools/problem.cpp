/*
 * Reads one line of an endgame problem into a Problem and finds the best of its move values.
 * parse_problem works from left to right: the 64 squares, the side to move, then the optional
 * values, which parse_value reads one at a time. The position has to be set before the values,
 * since the move of each value is checked for legality on it.
 */
#include "problem.h"

#include <algorithm>
#include <cstdlib>

#include "notation.h"
#include "printable.h"

namespace {

constexpr char kBlackDisc = 'X';
constexpr char kWhiteDisc = 'O';
constexpr char kEmptySquare = '-';

// The side to move follows the squares after one space.
constexpr std::size_t kSideColumn = kSquareCount + 1;

// Parses " MOVE:SCORE" (spaces allowed around it) into *value.
bool parse_value(std::string text, MoveValue* value) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  const std::size_t colon = text.find(':');
  // A square is two characters, so the colon must stand at index 2, as in `d3:4`; a missing colon
  // gives npos and fails the same test.
  if (colon != kSquareTextLength) return false;
  value->square = parse_square(text.substr(0, colon).c_str(), Letters::kAnyCase);
  return value->square >= 0 && read_int(text.c_str() + colon + 1, &value->score);
}

}  // namespace

std::string parse_problem(const std::string& line, Problem* problem) {
  // The side to move stands at index 65, so a line needs at least 66 characters; testing the size
  // first keeps the index in range.
  if (line.size() < kSideColumn + 1 || line[kSquareCount] != ' ') {
    return "expected 64 squares, a space and the side to move";
  }
  U64 black = 0;
  U64 white = 0;
  for (int square = 0; square < kSquareCount; ++square) {
    const char c = line[static_cast<std::size_t>(square)];
    if (c == kBlackDisc) {
      black |= square_bit(square);
    } else if (c == kWhiteDisc) {
      white |= square_bit(square);
    } else if (c != kEmptySquare) {
      return "square " + move_text(square, kPassWord) + " holds '" + printable(std::string(1, c)) +
             "', not X, O or -";
    }
  }
  const char side = line[kSideColumn];
  if (side != kBlackDisc && side != kWhiteDisc) return "the side to move must be X or O";
  const std::size_t values_start = line.find(';', kSideColumn);
  // Without a `;` values_start is npos. Blanks alone then give npos too, and npos < npos is false,
  // so the line passes, while a stray character has a smaller index and is refused.
  if (line.find_first_not_of(" \r", kSideColumn + 1) < values_start) {
    return "after the side to move, expected '; MOVE:SCORE' values or nothing";
  }

  problem->position = position_from_discs(black, white, side == kWhiteDisc ? 1 : 0);

  problem->values.clear();
  std::size_t cursor = values_start;
  while (cursor != std::string::npos) {
    const std::size_t next = line.find(';', cursor + 1);
    const std::string field =
        line.substr(cursor + 1, next == std::string::npos ? std::string::npos : next - cursor - 1);
    cursor = next;
    if (field.find_first_not_of(" \r") == std::string::npos) continue;
    MoveValue value{};
    if (!parse_value(field, &value)) return "unreadable move value '" + printable(field) + "'";
    if ((legal_squares(problem->position) & square_bit(value.square)) == 0) {
      return "a value for " + move_text(value.square, kPassWord) + ", which is no legal move here";
    }
    // A move has one value: which of two to check against would depend on their order.
    for (const MoveValue& given : problem->values) {
      if (given.square == value.square) {
        return "two values for " + move_text(value.square, kPassWord);
      }
    }
    problem->values.push_back(value);
  }
  return "";
}

int best_value(const Problem& problem) {
  // The lowest score of a game, -64, is also what comes back when no values are given.
  int best = -kSquareCount;
  for (const MoveValue& value : problem.values) best = std::max(best, value.score);
  return best;
}
