// Stable discs, for the solver's cut-off: discs that no sequence of moves can flip.
#pragma once

#include <array>
#include <cstddef>

#include "bitboard.h"

namespace search {

namespace stability {

// The number of diagonals in one direction.
inline constexpr int kLines = 2 * kBoardSide - 1;

// The 15 diagonals of one direction, from a corner's line across the board.
constexpr std::array<U64, kLines> make_diagonals(int column_step) {
  std::array<U64, kLines> lines{};
  for (int square = 0; square < kSquareCount; ++square) {
    const int row = square / kBoardSide;
    const int column = square % kBoardSide;
    const int line = column_step > 0 ? column - row + kBoardSide - 1 : column + row;
    lines[static_cast<std::size_t>(line)] |= square_bit(square);
  }
  return lines;
}

inline constexpr auto kDiagonalsUp = make_diagonals(+1);    // a1-h8 and its parallels
inline constexpr auto kDiagonalsDown = make_diagonals(-1);  // h1-a8 and its parallels

inline constexpr U64 kRow8 = kRow1 << (kSquareCount - kBoardSide);
inline constexpr U64 kEdges = kColumnA | kColumnH | kRow1 | kRow8;

// The squares of the `lines` that hold no empty square.
inline U64 full_lines(U64 occupied, const std::array<U64, kLines>& lines) {
  U64 full = 0;
  for (U64 line : lines) {
    if ((occupied & line) == line) full |= line;
  }
  return full;
}

}  // namespace stability

// Discs of `player` that no sequence of moves can flip. A disc is stable along a line when the
// line is full, or when the board ends or a stable disc of its own colour stands next to it along
// the line: a run of discs that a move flips is bracketed on both sides. Stable along all four
// lines, it is stable; growing the set from the edges until it stops gives the stable discs that
// this rule finds (not always all of them, which only weakens the cut-off).
inline U64 stable_discs(U64 player, U64 opponent) {
  const U64 occupied = player | opponent;
  // Rows: a row is full when its a square begins eight occupied squares in a row.
  U64 rows = occupied & (occupied >> 1);
  rows &= rows >> 2;
  rows &= rows >> 4;
  const U64 full_rows = (rows & kColumnA) * kRow1;
  U64 columns = occupied & (occupied >> kBoardSide);
  columns &= columns >> 2 * kBoardSide;
  columns &= columns >> 4 * kBoardSide;
  const U64 full_columns = (columns & kRow1) * kColumnA;
  const U64 full_up = stability::full_lines(occupied, stability::kDiagonalsUp);
  const U64 full_down = stability::full_lines(occupied, stability::kDiagonalsDown);

  // A shift that wraps around a side lands on an edge square, stable along that line anyway.
  U64 stable = 0;
  for (;;) {
    const U64 along_row = full_rows | kColumnA | kColumnH | (stable << 1) | (stable >> 1);
    const U64 along_column =
        full_columns | kRow1 | stability::kRow8 | (stable << kBoardSide) | (stable >> kBoardSide);
    const U64 along_up =
        full_up | stability::kEdges | (stable << (kBoardSide + 1)) | (stable >> (kBoardSide + 1));
    const U64 along_down =
        full_down | stability::kEdges | (stable << (kBoardSide - 1)) | (stable >> (kBoardSide - 1));
    const U64 grown = player & along_row & along_column & along_up & along_down;
    if (grown == stable) return stable;
    stable = grown;
  }
}

}  // namespace search
