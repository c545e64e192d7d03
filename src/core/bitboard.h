// Masks of a bitboard, shared by the rule kernels and the displays.
#pragma once

#include "rules.h"

constexpr U64 kAllSquares = ~U64{0};
constexpr U64 kColumnA = 0x0101010101010101;
constexpr U64 kColumnH = kColumnA << (kBoardSide - 1);
constexpr U64 kRow1 = 0x00000000000000FF;
constexpr U64 kCorners = square_bit(0) | square_bit(7) | square_bit(56) | square_bit(63);
