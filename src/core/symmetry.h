// The eight symmetries of the board, which map a position onto positions of the same value: bit 0
// of a symmetry's number mirrors the columns, bit 1 the rows, bit 2 then swaps rows and columns.
#pragma once

#include <bit>

#include "rules.h"

constexpr int kSymmetries = 8;

// Where symmetry `which` takes `square`.
constexpr int symmetric_square(int square, int which) {
  int row = square / kBoardSide;
  int column = square % kBoardSide;
  if (which & 1) column = kBoardSide - 1 - column;
  if (which & 2) row = kBoardSide - 1 - row;
  if (which & 4) return column * kBoardSide + row;
  return row * kBoardSide + column;
}

// The image of the squares of `board` under symmetry `which`.
constexpr U64 symmetric_board(U64 board, int which) {
  U64 image = 0;
  for (; board != 0; board &= board - 1) {
    image |= square_bit(symmetric_square(std::countr_zero(board), which));
  }
  return image;
}
