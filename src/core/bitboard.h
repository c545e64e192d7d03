// Bitboards and their masks, shared by the rules, the rule kernels and the displays.
#pragma once

#include <bit>
#include <cstdint>

// One bit per square: bit i is square index 8 * row + column, a1 = bit 0, h8 = bit 63.
typedef std::uint64_t U64;

constexpr int kBoardSide = 8;
constexpr int kSquareCount = kBoardSide * kBoardSide;

constexpr U64 square_bit(int square) { return U64{1} << square; }

// Both sides' discs, the side to move first.
struct Sides {
  U64 player;
  U64 opponent;
};

// The position after `player` places a disc on `square`, flipping `flips`, seen from the side
// then to move: the opponent, with the flipped discs gone, against the mover's discs with them.
constexpr Sides after_move(U64 player, U64 opponent, U64 flips, int square) {
  return {opponent & ~flips, player | flips | square_bit(square)};
}

constexpr U64 kAllSquares = ~U64{0};
constexpr U64 kColumnA = 0x0101010101010101;
constexpr U64 kColumnH = kColumnA << (kBoardSide - 1);
constexpr U64 kRow1 = 0x00000000000000FF;
constexpr U64 kCorners = square_bit(0) | square_bit(7) | square_bit(56) | square_bit(63);

// Squares next to a disc of `board` in any direction. A step across the a or h edge is cut off
// by the column masks; a step off row 1 or row 8 falls out of the word.
constexpr U64 neighbours(U64 board) {
  const U64 toward_a = (board >> 1) & ~kColumnH;
  const U64 toward_h = (board << 1) & ~kColumnA;
  const U64 row = board | toward_a | toward_h;
  return toward_a | toward_h | (row << kBoardSide) | (row >> kBoardSide);
}

// The empty squares next to a disc of `board`: where the other side may one day move.
constexpr int potential_mobility(U64 board, U64 empty) {
  return std::popcount(neighbours(board) & empty);
}
