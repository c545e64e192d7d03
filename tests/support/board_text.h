// Boards as the tests write them.
#pragma once

#include <initializer_list>

#include "rules.h"

// The bitboard of the squares written as text: squares({"a1", "c3"}).
inline U64 squares(std::initializer_list<const char*> texts) {
  U64 board = 0;
  for (const char* text : texts) board |= square_bit((text[1] - '1') * 8 + (text[0] - 'a'));
  return board;
}
