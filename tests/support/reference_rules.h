// A deliberately plain square-walking version of the rules, to check the bitboard code against.
#pragma once

#include <cstdint>

namespace reference {

using Board = std::uint64_t;

inline bool has(Board board, int row, int column) { return (board >> (row * 8 + column)) & 1; }

// The opponent discs that a disc of `player` on (row, column) would flip.
inline Board flips(Board player, Board opponent, int square) {
  Board result = 0;
  for (int row_step = -1; row_step <= 1; ++row_step) {
    for (int column_step = -1; column_step <= 1; ++column_step) {
      if (row_step == 0 && column_step == 0) continue;
      Board line = 0;
      int row = square / 8 + row_step;
      int column = square % 8 + column_step;
      while (row >= 0 && row < 8 && column >= 0 && column < 8 && has(opponent, row, column)) {
        line |= Board{1} << (row * 8 + column);
        row += row_step;
        column += column_step;
      }
      if (line != 0 && row >= 0 && row < 8 && column >= 0 && column < 8 &&
          has(player, row, column)) {
        result |= line;
      }
    }
  }
  return result;
}

inline Board legal_squares(Board player, Board opponent) {
  Board result = 0;
  for (int square = 0; square < 64; ++square) {
    const Board bit = Board{1} << square;
    if (((player | opponent) & bit) == 0 && flips(player, opponent, square) != 0) result |= bit;
  }
  return result;
}

}  // namespace reference
