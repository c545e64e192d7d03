// The SIMD rule kernel, included by kernels.h once per instruction set, inside a namespace that
// defines kWide (AVX-512 on top of AVX2) and with VESK_SIMD_TARGET naming that instruction set.
// No include guard: it is meant to be compiled twice.

constexpr U64 kTopBit = U64{1} << (kSquareCount - 1);

VESK_SIMD_TARGET inline __m256i broadcast(U64 board) {
  return _mm256_set1_epi64x(static_cast<long long>(board));
}

// The lanes' shifts times `times`, one per lane.
VESK_SIMD_TARGET inline __m256i lane_shifts(int times) {
  return _mm256_set_epi64x(times * detail::kLanes[3].shift, times * detail::kLanes[2].shift,
                           times * detail::kLanes[1].shift, times * detail::kLanes[0].shift);
}

VESK_SIMD_TARGET inline __m256i lane_inner_squares() {
  return _mm256_set_epi64x(static_cast<long long>(detail::kLanes[3].inner),
                           static_cast<long long>(detail::kLanes[2].inner),
                           static_cast<long long>(detail::kLanes[1].inner),
                           static_cast<long long>(detail::kLanes[0].inner));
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
  if constexpr (kWide) {
    return _mm256_maskz_mov_epi64(_mm256_test_epi64_mask(first, player), flipped);
  } else {
    const __m256i open =
        _mm256_cmpeq_epi64(_mm256_and_si256(first, player), _mm256_setzero_si256());
    return _mm256_andnot_si256(open, flipped);
  }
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
  const __m256i ray_up =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(detail::kRaysUp[square].lane));
  const __m256i ray_down =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(detail::kRaysDown[square].lane));

  // Going up, as run_up().
  const __m256i stop_up = _mm256_andnot_si256(theirs, ray_up);
  const __m256i first_up =
      _mm256_and_si256(stop_up, _mm256_sub_epi64(_mm256_setzero_si256(), stop_up));
  const __m256i run_up =
      _mm256_and_si256(_mm256_add_epi64(first_up, _mm256_set1_epi64x(-1)), ray_up);

  // Going down, the first stop is the highest one of the lane, and the run is the ray above it.
  const __m256i stop_down = _mm256_andnot_si256(theirs, ray_down);
  __m256i first_down;
  __m256i run_down;
  if constexpr (kWide) {
    // With no stop the count is 64, and a shift that far clears the lane.
    first_down = _mm256_srlv_epi64(_mm256_set1_epi64x(static_cast<long long>(kTopBit)),
                                   _mm256_lzcnt_epi64(stop_down));
    const __m256i up_to_first =
        _mm256_sub_epi64(_mm256_add_epi64(first_down, first_down), _mm256_set1_epi64x(1));
    run_down = _mm256_andnot_si256(up_to_first, ray_down);
  } else {
    // Without a leading-zero count the stops are smeared down the ray: seven steps reach every
    // square of the longest ray. The highest stop is the one not below another.
    const __m256i one = lane_shifts(1);
    __m256i below = _mm256_or_si256(stop_down, _mm256_srlv_epi64(stop_down, one));
    below = _mm256_or_si256(below, _mm256_srlv_epi64(below, lane_shifts(2)));
    below = _mm256_or_si256(below, _mm256_srlv_epi64(below, lane_shifts(4)));
    run_down = _mm256_andnot_si256(below, ray_down);
    first_down = _mm256_andnot_si256(_mm256_srlv_epi64(below, one), stop_down);
  }

  return spread_lanes(_mm256_or_si256(keep_bracketed(run_up, first_up, mine),
                                      keep_bracketed(run_down, first_down, mine)));
}

// The four lanes side by side in one register and their opposites in a second, with a shift
// count per lane.
struct Simd {
  VESK_SIMD_TARGET static U64 legal(U64 player, U64 opponent) {
    return legal_lanes(broadcast(player), broadcast(opponent), ~(player | opponent));
  }
  VESK_SIMD_TARGET static U64 flips(U64 player, U64 opponent, int square) {
    const __m256i flipped = flip_lanes(broadcast(player), broadcast(opponent), square);
    return static_cast<U64>(_mm256_extract_epi64(flipped, 0));
  }
  // The boards stay in vector registers from the flips to the reply's legal squares.
  VESK_SIMD_TARGET static U64 reply_moves(U64 player, U64 opponent, int square) {
    const __m256i mine = broadcast(player);
    const __m256i theirs = broadcast(opponent);
    const __m256i flipped = flip_lanes(mine, theirs, square);
    const __m256i placed = _mm256_or_si256(flipped, broadcast(square_bit(square)));
    return legal_lanes(_mm256_andnot_si256(flipped, theirs), _mm256_or_si256(mine, placed),
                       ~(player | opponent | square_bit(square)));
  }
};
