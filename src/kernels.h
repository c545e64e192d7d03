// The rule kernels: legal squares and flipped discs of a (player, opponent) pair. Each kernel is a
// type with two static functions, so that perft and the search can be instantiated per kernel
// and keep the rule code inlined in their inner loops.
#pragma once

#include <utility>

#include "bitboard.h"

namespace kernels {

namespace detail {

// Every opponent disc reachable from `seeds` along direction D over unbroken opponent discs. The
// walk takes doubling strides (1, 2, then 4 squares), so that three rounds cover the longest run
// of six discs a line can hold between two other squares.
template <std::size_t D>
inline U64 opponent_run(U64 seeds, U64 opponent) {
  constexpr int kShift = kDirections[D].shift;
  U64 reach = seeds;
  // Squares from which a stride of the current length stays on opponent discs all the way.
  U64 path = opponent & kDirections[D].wrap_mask;
  reach |= path & shift<kShift>(reach);
  path &= shift<kShift>(path);
  reach |= path & shift<2 * kShift>(reach);
  path &= shift<2 * kShift>(path);
  reach |= path & shift<4 * kShift>(reach);
  return reach & ~seeds;
}

template <std::size_t... D>
inline U64 legal_squares(U64 player, U64 opponent, std::index_sequence<D...>) {
  return (step<D>(opponent_run<D>(player, opponent)) | ...) & ~(player | opponent);
}

// The run that a disc placed on `move` brackets along direction D against a disc of `player`. A
// run that meets an empty square or the edge of the board stays.
template <std::size_t D>
inline U64 bracketed_run(U64 move, U64 player, U64 opponent) {
  const U64 run = opponent_run<D>(move, opponent);
  return (step<D>(run) & player) != 0 ? run : 0;
}

template <std::size_t... D>
inline U64 bracketed_runs(U64 move, U64 player, U64 opponent, std::index_sequence<D...>) {
  return (bracketed_run<D>(move, player, opponent) | ...);
}

constexpr auto kEveryDirection = std::make_index_sequence<kDirectionCount>{};

}  // namespace detail

// Plain 64-bit arithmetic: runs on every processor.
struct Portable {
  static U64 legal(U64 player, U64 opponent) {
    return detail::legal_squares(player, opponent, detail::kEveryDirection);
  }
  static U64 flips(U64 player, U64 opponent, int square) {
    return detail::bracketed_runs(square_bit(square), player, opponent, detail::kEveryDirection);
  }
};

}  // namespace kernels
