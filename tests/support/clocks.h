// Time controls as the clock tests write them.
#pragma once

#include "time_control.h"

// A bank of `base` with `increment` per move, given again every `moves` own moves when above 0.
inline TimeControl bank(Micros base, Micros increment, int moves = 0) {
  return {TimeControl::Kind::kBank, base, increment, moves};
}

// `time` for each move.
inline TimeControl per_move(Micros time) {
  return {TimeControl::Kind::kPerMove, time, Micros{0}, 0};
}
