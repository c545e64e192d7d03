// The eight symmetries of the board, square by square, for tests that compare positions up to
// symmetry.
#pragma once

#include <utility>

#include "rules.h"

constexpr int kSymmetries = 8;

// Symmetry `which` (0 to 7) of the board: bit 0 mirrors the columns, bit 1 the rows, bit 2 the
// a1-h8 diagonal.
inline U64 symmetry(U64 board, int which) {
  U64 image = 0;
  for (int square = 0; square < kSquareCount; ++square) {
    if ((board & square_bit(square)) == 0) continue;
    int row = square / kBoardSide;
    int column = square % kBoardSide;
    if (which & 1) column = kBoardSide - 1 - column;
    if (which & 2) row = kBoardSide - 1 - row;
    if (which & 4) std::swap(row, column);
    image |= square_bit(row * kBoardSide + column);
  }
  return image;
}
