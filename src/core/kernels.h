// The rule kernels: legal squares and flipped discs of a (player, opponent) pair, and the reply's
// legal squares after a move. Each kernel is a type with static functions, so that perft and the
// search can be instantiated per kernel and keep the rule code inlined in their inner loops.
#pragma once

#include <array>
#include <bit>

#include "bitboard.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define VESK_SIMD_KERNEL 1
// Code for processors with AVX2, or with AVX-512 as well. Every function that uses them carries
// one of these attributes, so that the rest of the program stays plain x86-64 and these functions
// run only after simd_supported() or avx512_supported().
#define VESK_AVX2_TARGET __attribute__((target("avx2,bmi,popcnt")))
#define VESK_AVX512_TARGET __attribute__((target("avx2,bmi,popcnt,avx512f,avx512vl,avx512cd")))
#endif

namespace kernels {

namespace detail {

// The four directions toward higher square indices, one per lane; each lane's opposite direction
// goes toward lower indices by the same shift. The step is what one shift means on the board.
struct Lane {
  int shift;
  int row_step;
  int column_step;
  // Squares a run may cross without a shift wrapping it around the a or h edge; a vertical step
  // off row 1 or row 8 falls out of the word by itself.
  U64 inner;
};

constexpr int kLaneCount = 4;
constexpr U64 kInnerColumns = ~(kColumnA | kColumnH);

// clang-format off
constexpr Lane kLanes[kLaneCount] = {
    {1,  0, +1, kInnerColumns},  // toward column h
    {7, +1, -1, kInnerColumns},  // toward a8
    {8, +1,  0, kAllSquares},    // toward row 8
    {9, +1, +1, kInnerColumns},  // toward h8
};
// clang-format on

// The squares seen from one square along the four lanes, each up to the edge of the board.
struct alignas(32) Rays {
  U64 lane[kLaneCount];
};

// `sign` +1 for the rays toward higher squares, -1 for those toward lower squares.
constexpr std::array<Rays, kSquareCount> make_rays(int sign) {
  std::array<Rays, kSquareCount> rays{};
  for (int square = 0; square < kSquareCount; ++square) {
    for (int k = 0; k < kLaneCount; ++k) {
      int row = square / kBoardSide + sign * kLanes[k].row_step;
      int column = square % kBoardSide + sign * kLanes[k].column_step;
      while (row >= 0 && row < kBoardSide && column >= 0 && column < kBoardSide) {
        rays[square].lane[k] |= square_bit(row * kBoardSide + column);
        row += sign * kLanes[k].row_step;
        column += sign * kLanes[k].column_step;
      }
    }
  }
  return rays;
}

inline constexpr std::array<Rays, kSquareCount> kRaysUp = make_rays(+1);
inline constexpr std::array<Rays, kSquareCount> kRaysDown = make_rays(-1);
static_assert(kRaysUp[0].lane[3] == 0x8040201008040200, "a1 toward h8");
static_assert(kRaysDown[63].lane[0] == 0x7F00000000000000, "h8 toward a8");

// Legal squares along lane K and its opposite. Runs of opponent discs grow from the player's discs
// by two squares, then two and two again: six squares, the longest run between two others.
template <int K>
inline U64 lane_moves(U64 player, U64 opponent) {
  constexpr int kShift = kLanes[K].shift;
  const U64 inner = opponent & kLanes[K].inner;
  // Inner squares whose neighbour one shift down is an inner square too, and the mirror image.
  const U64 pairs_up = inner & (inner << kShift);
  const U64 pairs_down = pairs_up >> kShift;
  // The first two squares do not wait for each other.
  U64 up = (inner & (player << kShift)) | (pairs_up & (player << 2 * kShift));
  U64 down = (inner & (player >> kShift)) | (pairs_down & (player >> 2 * kShift));
  up |= pairs_up & (up << 2 * kShift);
  down |= pairs_down & (down >> 2 * kShift);
  up |= pairs_up & (up << 2 * kShift);
  down |= pairs_down & (down >> 2 * kShift);
  return (up << kShift) | (down >> kShift);
}

// `board` when `condition` holds, else nothing, without a branch: whether a line flips is close to
// random, so a branch on it would often be mispredicted.
inline U64 only_if(bool condition, U64 board) { return board & (U64{0} - condition); }

// The discs flipped along a ray going up from the move: the ray's first square that is not an
// opponent disc is its lowest such bit, and it must hold a player disc.
inline U64 run_up(U64 ray, U64 player, U64 opponent) {
  const U64 stop = ray & ~opponent;
  const U64 first = stop & (~stop + 1);
  return only_if((first & player) != 0, (first - 1) & ray);
}

// The same going down, where the first square is the highest bit. With no such square the lowest
// board bit stands in; it cannot hold a player disc on the ray, so the test below rejects it.
inline U64 run_down(U64 ray, U64 player, U64 opponent) {
  const U64 stop = ray & ~opponent;
  const U64 first = U64{1} << (kSquareCount - 1 - std::countl_zero(stop | 1));
  return only_if((first & player & ray) != 0, ray & ~((first << 1) - 1));
}

}  // namespace detail

// Plain 64-bit arithmetic: runs on every processor.
struct Portable {
  static U64 legal(U64 player, U64 opponent) {
    const U64 moves =
        detail::lane_moves<0>(player, opponent) | detail::lane_moves<1>(player, opponent) |
        detail::lane_moves<2>(player, opponent) | detail::lane_moves<3>(player, opponent);
    return moves & ~(player | opponent);
  }
  static U64 flips(U64 player, U64 opponent, int square) {
    const detail::Rays& up = detail::kRaysUp[square];
    const detail::Rays& down = detail::kRaysDown[square];
    U64 flipped = 0;
    for (int k = 0; k < detail::kLaneCount; ++k) {
      flipped |= detail::run_up(up.lane[k], player, opponent) |
                 detail::run_down(down.lane[k], player, opponent);
    }
    return flipped;
  }
  // Legal squares of the opponent once `player` has played `square`.
  static U64 reply_moves(U64 player, U64 opponent, int square) {
    const Sides next = after_move(player, opponent, flips(player, opponent, square), square);
    return legal(next.player, next.opponent);
  }
};

#ifdef VESK_SIMD_KERNEL

// The SIMD kernel is compiled twice from one source: for AVX2, and for AVX-512 (VL and CD on the
// same 256-bit registers), where the compiler merges and/or chains into three-input logic and a
// leading-zero count per lane finds the stops going down a ray.
namespace avx2 {
constexpr bool kWide = false;
#define VESK_SIMD_TARGET VESK_AVX2_TARGET
#include "simd_kernel.inc"
#undef VESK_SIMD_TARGET
}  // namespace avx2

namespace avx512 {
constexpr bool kWide = true;
#define VESK_SIMD_TARGET VESK_AVX512_TARGET
#include "simd_kernel.inc"
#undef VESK_SIMD_TARGET
}  // namespace avx512

using Simd = avx2::Simd;
using Avx512 = avx512::Simd;

#endif

}  // namespace kernels
