// Masks and one-step shifts of a bitboard, shared by the rule kernels and the displays.
#pragma once

#include <cstddef>

#include "rules.h"

constexpr U64 kAllSquares = ~U64{0};
constexpr U64 kColumnA = 0x0101010101010101;
constexpr U64 kColumnH = kColumnA << (kBoardSide - 1);
constexpr U64 kRow1 = 0x00000000000000FF;
constexpr U64 kRow8 = kRow1 << (kSquareCount - kBoardSide);
constexpr U64 kCorners = square_bit(0) | square_bit(7) | square_bit(56) | square_bit(63);

// One step along the board: a positive shift moves toward higher square indices. The wrap mask
// clears what a step across the a or h edge would land on; a step off row 1 or row 8 falls out of
// the word by itself, so the vertical directions need no mask.
struct Direction {
  int shift;
  U64 wrap_mask;
};

// clang-format off
constexpr Direction kDirections[] = {
    {-8, kAllSquares},                     // toward row 1
    {+8, kAllSquares},                     // toward row 8
    {-1, ~kColumnH},                       // toward column a: column a would wrap onto column h
    {+1, ~kColumnA},                       // toward column h: column h would wrap onto column a
    {-9, ~kColumnH & ~kRow8},              // toward a1
    {-7, ~kColumnA & ~kRow8},              // toward h1
    {+7, ~kColumnH & ~kRow1},              // toward a8
    {+9, ~kColumnA & ~kRow1},              // toward h8
};
// clang-format on
static_assert(kDirections[2].wrap_mask == 0x7F7F7F7F7F7F7F7F);
static_assert(kDirections[3].wrap_mask == 0xFEFEFEFEFEFEFEFE);
static_assert(kDirections[4].wrap_mask == 0x007F7F7F7F7F7F7F);
static_assert(kDirections[5].wrap_mask == 0x00FEFEFEFEFEFEFE);
static_assert(kDirections[6].wrap_mask == 0x7F7F7F7F7F7F7F00);
static_assert(kDirections[7].wrap_mask == 0xFEFEFEFEFEFEFE00);

constexpr std::size_t kDirectionCount = sizeof kDirections / sizeof kDirections[0];

template <int Shift>
constexpr U64 shift(U64 board) {
  static_assert(Shift != 0 && Shift > -kSquareCount && Shift < kSquareCount);
  if constexpr (Shift > 0) {
    return board << Shift;
  } else {
    return board >> -Shift;
  }
}

// One step along direction D: every square moves one square on, and what crossed an edge is gone.
template <std::size_t D>
constexpr U64 step(U64 board) {
  return shift<kDirections[D].shift>(board) & kDirections[D].wrap_mask;
}
