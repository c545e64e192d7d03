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
// Code for processors with AVX2. Every function that uses it carries this attribute, so that the
// rest of the program stays plain x86-64 and these functions run only after simd_supported().
#define VESK_SIMD_TARGET __attribute__((target("avx2,bmi,popcnt")))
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
    const U64 flipped = flips(player, opponent, square);
    return legal(opponent & ~flipped, player | flipped | square_bit(square));
  }
};

#ifdef VESK_SIMD_KERNEL

namespace detail {

VESK_SIMD_TARGET inline __m256i broadcast(U64 board) {
  return _mm256_set1_epi64x(static_cast<long long>(board));
}

// The lanes' shifts times `times`, one per lane.
VESK_SIMD_TARGET inline __m256i lane_shifts(int times) {
  return _mm256_set_epi64x(times * kLanes[3].shift, times * kLanes[2].shift,
                           times * kLanes[1].shift, times * kLanes[0].shift);
}

VESK_SIMD_TARGET inline __m256i lane_inner_squares() {
  return _mm256_set_epi64x(
      static_cast<long long>(kLanes[3].inner), static_cast<long long>(kLanes[2].inner),
      static_cast<long long>(kLanes[1].inner), static_cast<long long>(kLanes[0].inner));
}

VESK_SIMD_TARGET inline U64 or_lanes(__m256i lanes) {
  __m128i half = _mm_or_si128(_mm256_castsi256_si128(lanes), _mm256_extracti128_si256(lanes, 1));
  half = _mm_or_si128(half, _mm_unpackhi_epi64(half, half));
  return static_cast<U64>(_mm_cvtsi128_si64(half));
}

// The four lanes or-ed together into every lane.
VESK_SIMD_TARGET inline __m256i spread_lanes(__m256i lanes) {
  constexpr int kSwapHalves = 0x4E;  // lanes or dwords 2, 3, 0, 1
  lanes = _mm256_or_si256(lanes, _mm256_permute4x64_epi64(lanes, kSwapHalves));
  return _mm256_or_si256(lanes, _mm256_shuffle_epi32(lanes, kSwapHalves));
}

// `flipped` where `first & player` is set in a lane, nothing elsewhere.
VESK_SIMD_TARGET inline __m256i keep_bracketed(__m256i flipped, __m256i first, __m256i player) {
  const __m256i open = _mm256_cmpeq_epi64(_mm256_and_si256(first, player), _mm256_setzero_si256());
  return _mm256_andnot_si256(open, flipped);
}

// As Portable::legal(), with both boards in every lane and the four lanes worked at once; the
// empty squares come as a plain board, which the caller has at hand.
VESK_SIMD_TARGET inline U64 legal_lanes(__m256i mine, __m256i theirs, U64 empty) {
  const __m256i one = lane_shifts(1);
  const __m256i two = lane_shifts(2);
  const __m256i inner = _mm256_and_si256(theirs, lane_inner_squares());
  const __m256i pairs_up = _mm256_and_si256(inner, _mm256_sllv_epi64(inner, one));
  const __m256i pairs_down = _mm256_srlv_epi64(pairs_up, one);
  __m256i up = _mm256_or_si256(_mm256_and_si256(inner, _mm256_sllv_epi64(mine, one)),
                               _mm256_and_si256(pairs_up, _mm256_sllv_epi64(mine, two)));
  __m256i down = _mm256_or_si256(_mm256_and_si256(inner, _mm256_srlv_epi64(mine, one)),
                                 _mm256_and_si256(pairs_down, _mm256_srlv_epi64(mine, two)));
  up = _mm256_or_si256(up, _mm256_and_si256(pairs_up, _mm256_sllv_epi64(up, two)));
  down = _mm256_or_si256(down, _mm256_and_si256(pairs_down, _mm256_srlv_epi64(down, two)));
  up = _mm256_or_si256(up, _mm256_and_si256(pairs_up, _mm256_sllv_epi64(up, two)));
  down = _mm256_or_si256(down, _mm256_and_si256(pairs_down, _mm256_srlv_epi64(down, two)));
  const __m256i moves = _mm256_or_si256(_mm256_sllv_epi64(up, one), _mm256_srlv_epi64(down, one));
  return or_lanes(moves) & empty;
}

// As Portable::flips(), with the result in every lane.
VESK_SIMD_TARGET inline __m256i flip_lanes(__m256i mine, __m256i theirs, int square) {
  const __m256i ray_up = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRaysUp[square].lane));
  const __m256i ray_down =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(kRaysDown[square].lane));

  // Going up, as run_up().
  const __m256i stop_up = _mm256_andnot_si256(theirs, ray_up);
  const __m256i first_up =
      _mm256_and_si256(stop_up, _mm256_sub_epi64(_mm256_setzero_si256(), stop_up));
  const __m256i run_up =
      _mm256_and_si256(_mm256_add_epi64(first_up, _mm256_set1_epi64x(-1)), ray_up);

  // Going down there is no per-lane leading-zero count, so the stops are smeared down the ray:
  // seven steps reach every square of the longest ray. What the smear leaves out of the ray is
  // the run; the highest stop is the one not below another.
  const __m256i one = lane_shifts(1);
  const __m256i stop_down = _mm256_andnot_si256(theirs, ray_down);
  __m256i below = _mm256_or_si256(stop_down, _mm256_srlv_epi64(stop_down, one));
  below = _mm256_or_si256(below, _mm256_srlv_epi64(below, lane_shifts(2)));
  below = _mm256_or_si256(below, _mm256_srlv_epi64(below, lane_shifts(4)));
  const __m256i run_down = _mm256_andnot_si256(below, ray_down);
  const __m256i first_down = _mm256_andnot_si256(_mm256_srlv_epi64(below, one), stop_down);

  return spread_lanes(_mm256_or_si256(keep_bracketed(run_up, first_up, mine),
                                      keep_bracketed(run_down, first_down, mine)));
}

}  // namespace detail

// AVX2: the four lanes side by side in one register and their opposites in a second, with a
// shift count per lane.
struct Simd {
  VESK_SIMD_TARGET static U64 legal(U64 player, U64 opponent) {
    return detail::legal_lanes(detail::broadcast(player), detail::broadcast(opponent),
                               ~(player | opponent));
  }
  VESK_SIMD_TARGET static U64 flips(U64 player, U64 opponent, int square) {
    const __m256i flipped =
        detail::flip_lanes(detail::broadcast(player), detail::broadcast(opponent), square);
    return static_cast<U64>(_mm256_extract_epi64(flipped, 0));
  }
  // The boards stay in vector registers from the flips to the reply's legal squares.
  VESK_SIMD_TARGET static U64 reply_moves(U64 player, U64 opponent, int square) {
    const __m256i mine = detail::broadcast(player);
    const __m256i theirs = detail::broadcast(opponent);
    const __m256i flipped = detail::flip_lanes(mine, theirs, square);
    const __m256i placed = _mm256_or_si256(flipped, detail::broadcast(square_bit(square)));
    return detail::legal_lanes(_mm256_andnot_si256(flipped, theirs), _mm256_or_si256(mine, placed),
                               ~(player | opponent | square_bit(square)));
  }
};

#endif

}  // namespace kernels
