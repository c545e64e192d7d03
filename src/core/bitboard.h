// Bitboards and their masks, shared by the rules, the rule kernels and the displays.
#pragma once

#include <cstdint>

// One bit per square: bit i is square index 8 * row + column, a1 = bit 0, h8 = bit 63.
typedef std::uint64_t U64;

constexpr int kBoardSide = 8;
constexpr int kSquareCount = kBoardSide * kBoardSide;

constexpr U64 square_bit(int square) { return U64{1} << square; }

constexpr U64 kAllSquares = ~U64{0};
constexpr U64 kColumnA = 0x0101010101010101;
constexpr U64 kColumnH = kColumnA << (kBoardSide - 1);
constexpr U64 kRow1 = 0x00000000000000FF;
constexpr U64 kCorners = square_bit(0) | square_bit(7) | square_bit(56) | square_bit(63);
