// Each rule kernel against the square-walking reference and the published perft counts. The
// portable kernel is always tested, so a processor without AVX2 stays covered; the AVX2 and
// AVX-512 kernels wherever the processor runs them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "move_choice.h"
#include "perft.h"
#include "reference_rules.h"
#include "rules.h"

namespace {

constexpr unsigned kSeed = 20261215;
constexpr int kGames = 400;
constexpr int kRandomBoards = 4000;

struct Pair {
  U64 player;
  U64 opponent;
};

// Every position of seeded random games, each game different, from the first move to the end,
// passes and finished games included.
const std::vector<Othello>& game_positions() {
  static const std::vector<Othello> all = [] {
    std::mt19937_64 random(kSeed);
    std::vector<Othello> found;
    for (int game = 0; game < kGames; ++game) {
      Othello position = kStartPosition;
      found.push_back(position);
      while (!position.game_over) {
        const int square = random_square(legal_squares(position), random);
        play(&position, square < 0 ? kPass : square, Kernel::kPortable);
        found.push_back(position);
      }
    }
    return found;
  }();
  return all;
}

// Disc pairs no game need reach: random disjoint boards of every density, for the long runs and
// edge patterns that games seldom show.
const std::vector<Pair>& random_pairs() {
  static const std::vector<Pair> all = [] {
    std::mt19937_64 random(kSeed + 1);
    std::vector<Pair> found;
    for (int k = 0; k < kRandomBoards; ++k) {
      // Each square is filled with a chance of one, two or three in four.
      U64 filled = random();
      if (k % 3 == 0) filled &= random();
      if (k % 3 == 2) filled |= random();
      const U64 split = random();
      found.push_back({filled & split, filled & ~split});
    }
    for (const Othello& position : game_positions()) {
      found.push_back({player_discs(position), opponent_discs(position)});
    }
    return found;
  }();
  return all;
}

// Leaves below the position of (player, opponent), counted with the reference rules: a forced
// pass is one ply, a finished game one leaf.
std::uint64_t reference_perft(U64 player, U64 opponent, int depth) {
  if (depth == 0) return 1;
  const U64 moves = reference::legal_squares(player, opponent);
  if (moves == 0) {
    if (reference::legal_squares(opponent, player) == 0) return 1;
    return reference_perft(opponent, player, depth - 1);
  }
  std::uint64_t leaves = 0;
  for (U64 rest = moves; rest != 0; rest &= rest - 1) {
    const int square = std::countr_zero(rest);
    const U64 flips = reference::flips(player, opponent, square);
    leaves += reference_perft(opponent & ~flips, player | flips | square_bit(square), depth - 1);
  }
  return leaves;
}

class KernelTest : public ::testing::TestWithParam<Kernel> {
 protected:
  void SetUp() override {
    if (resolve_kernel(GetParam()) != GetParam()) GTEST_SKIP() << "not on this processor";
  }
  Kernel kernel() const { return GetParam(); }
};

TEST_P(KernelTest, LegalSquaresMatchTheReference) {
  for (const Pair& pair : random_pairs()) {
    ASSERT_EQ(legal_moves(pair.player, pair.opponent, kernel()),
              reference::legal_squares(pair.player, pair.opponent))
        << std::hex << pair.player << " " << pair.opponent;
  }
}

// Every empty square, legal or not: an illegal one flips nothing.
TEST_P(KernelTest, FlippedDiscsMatchTheReference) {
  for (const Pair& pair : random_pairs()) {
    for (U64 empty = ~(pair.player | pair.opponent); empty != 0; empty &= empty - 1) {
      const int square = std::countr_zero(empty);
      ASSERT_EQ(flipped_discs(pair.player, pair.opponent, square, kernel()),
                reference::flips(pair.player, pair.opponent, square))
          << std::hex << pair.player << " " << pair.opponent << std::dec << " at " << square;
    }
  }
}

// The position and result the reference rules give for `move` (a square or kPass) in `before`.
struct Outcome {
  Othello position;
  MoveResult result;
};

Outcome reference_play(const Othello& before, int move) {
  U64 player = player_discs(before);
  U64 opponent = opponent_discs(before);
  if (move != kPass) {
    const U64 flips = reference::flips(player, opponent, move);
    player |= flips | square_bit(move);
    opponent &= ~flips;
  }
  Othello after = before;
  after.ply_count = (before.ply_count + 1) % 2;
  after.black = after.ply_count == 0 ? opponent : player;
  after.white = after.ply_count == 0 ? player : opponent;
  after.legal = reference::legal_squares(opponent, player);
  if (after.legal != 0) return {after, MoveResult::kPlayed};
  if (reference::legal_squares(player, opponent) != 0) {
    after.legal = kPassMarker;
    return {after, MoveResult::kForcedPass};
  }
  after.game_over = true;
  return {after, MoveResult::kGameOver};
}

// Every move of every position of the games, forced passes included.
TEST_P(KernelTest, PlayMatchesTheReference) {
  for (const Othello& before : game_positions()) {
    if (before.game_over) continue;
    U64 moves = must_pass(before) ? square_bit(0) : before.legal;
    for (; moves != 0; moves &= moves - 1) {
      const int move = must_pass(before) ? kPass : std::countr_zero(moves);
      const Outcome expected = reference_play(before, move);
      Othello after = before;
      ASSERT_EQ(play(&after, move, kernel()), expected.result) << move;
      ASSERT_EQ(after.black, expected.position.black) << move;
      ASSERT_EQ(after.white, expected.position.white) << move;
      ASSERT_EQ(after.ply_count, expected.position.ply_count) << move;
      ASSERT_EQ(after.legal, expected.position.legal) << move;
      ASSERT_EQ(after.game_over, expected.position.game_over) << move;
    }
  }
}

// Published move-tree sizes of the start position, passes counted as moves.
TEST_P(KernelTest, PerftMatchesPublishedCounts) {
  const std::uint64_t expected[] = {1,    4,     12,     56,      244,     1396,
                                    8200, 55092, 390216, 3005288, 24571284};
  for (int depth = 0; depth < static_cast<int>(std::size(expected)); ++depth) {
    EXPECT_EQ(perft(kStartPosition, depth, kernel()), expected[depth]) << "depth " << depth;
  }
}

// Late positions, where passes and finished games fall inside the counted tree.
TEST_P(KernelTest, PerftNearTheEndMatchesTheReference) {
  constexpr int kEmptiesAtMost = 12;
  constexpr int kDepth = 5;
  constexpr int kEvery = 7;
  int late = 0;
  int verified = 0;
  for (const Othello& position : game_positions()) {
    const int empties = kSquareCount - std::popcount(position.black | position.white);
    if (empties > kEmptiesAtMost || position.game_over || late++ % kEvery != 0) continue;
    ASSERT_EQ(perft(position, kDepth, kernel()),
              reference_perft(player_discs(position), opponent_discs(position), kDepth))
        << std::hex << position.black << " " << position.white;
    ++verified;
  }
  EXPECT_GT(verified, kGames);
}

std::string kernel_name(const ::testing::TestParamInfo<Kernel>& param) {
  switch (param.param) {
    case Kernel::kSimd:
      return "Simd";
    case Kernel::kAvx512:
      return "Avx512";
    default:
      return "Portable";
  }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTest,
                         ::testing::Values(Kernel::kPortable, Kernel::kSimd, Kernel::kAvx512),
                         kernel_name);

}  // namespace
