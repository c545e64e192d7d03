// The evaluation of the midgame search, from the side to move. search::evaluate() below is the one
// function the search calls for it: to plug in another evaluation, give it another body.
#include <bit>

#include "bitboard.h"
#include "kernels.h"
#include "search.h"

namespace search {

namespace {

constexpr int kMobilityWeight = 8;           // per legal square more than the opponent
constexpr int kPotentialMobilityWeight = 3;  // per empty square next to an opponent disc
constexpr int kCornerWeight = 60;            // per corner held
constexpr int kXSquareWeight = 30;           // per disc diagonally next to an empty corner
constexpr int kCSquareWeight = 10;           // per disc beside an empty corner on an edge
constexpr int kDiscsCountFromEmpties = 16;   // below this many empties, discs start to count

// A corner and the squares next to it, which hand the corner to the opponent while it is empty.
struct CornerZone {
  U64 corner;
  U64 x_square;
  U64 c_squares;
};

// clang-format off
constexpr CornerZone kCornerZones[] = {
    {square_bit(0),  square_bit(9),  square_bit(1)  | square_bit(8)},    // a1: b2; b1 a2
    {square_bit(7),  square_bit(14), square_bit(6)  | square_bit(15)},   // h1: g2; g1 h2
    {square_bit(56), square_bit(49), square_bit(48) | square_bit(57)},   // a8: b7; a7 b8
    {square_bit(63), square_bit(54), square_bit(55) | square_bit(62)},   // h8: g7; h7 g8
};
// clang-format on

int count(U64 board) { return std::popcount(board); }

// Squares next to a disc of `board` in any direction. A step across the a or h edge is cut off
// by the column masks; a step off row 1 or row 8 falls out of the word.
U64 neighbours(U64 board) {
  const U64 toward_a = (board >> 1) & ~kColumnH;
  const U64 toward_h = (board << 1) & ~kColumnA;
  const U64 row = board | toward_a | toward_h;
  return toward_a | toward_h | (row << kBoardSide) | (row >> kBoardSide);
}

int corner_zone_score(U64 player, U64 opponent, U64 empty) {
  int score = 0;
  for (const CornerZone& zone : kCornerZones) {
    if ((zone.corner & empty) == 0) continue;
    score -= kXSquareWeight * (count(player & zone.x_square) - count(opponent & zone.x_square));
    score -= kCSquareWeight * (count(player & zone.c_squares) - count(opponent & zone.c_squares));
  }
  return score;
}

// Always inlined into the entry point of its kernel below, so that the whole evaluation is
// compiled for that kernel's processor.
template <class K>
[[gnu::always_inline]] inline int evaluate_with(U64 player, U64 opponent) {
  const U64 empty = ~(player | opponent);
  int score =
      kMobilityWeight * (count(K::legal(player, opponent)) - count(K::legal(opponent, player)));
  score += kPotentialMobilityWeight *
           (count(neighbours(opponent) & empty) - count(neighbours(player) & empty));
  score += kCornerWeight * (count(player & kCorners) - count(opponent & kCorners));
  score += corner_zone_score(player, opponent, empty);
  const int empties = count(empty);
  if (empties < kDiscsCountFromEmpties) {
    score += (kDiscsCountFromEmpties - empties) * (count(player) - count(opponent));
  }
  return score;
}

using Evaluator = int (*)(U64 player, U64 opponent);

int evaluate_portable(U64 player, U64 opponent) {
  return evaluate_with<kernels::Portable>(player, opponent);
}

#ifdef VESK_SIMD_KERNEL
VESK_AVX2_TARGET int evaluate_simd(U64 player, U64 opponent) {
  return evaluate_with<kernels::Simd>(player, opponent);
}

VESK_AVX512_TARGET int evaluate_avx512(U64 player, U64 opponent) {
  return evaluate_with<kernels::Avx512>(player, opponent);
}
#endif

// Every kernel gives the same value, so the fastest one this processor runs serves every search.
Evaluator fastest_evaluator() {
  switch (resolve_kernel(Kernel::kAuto)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return evaluate_avx512;
    case Kernel::kSimd:
      return evaluate_simd;
#endif
    default:
      return evaluate_portable;
  }
}

}  // namespace

int evaluate(U64 player, U64 opponent) {
  static const Evaluator evaluator = fastest_evaluator();
  return evaluator(player, opponent);
}

}  // namespace search
