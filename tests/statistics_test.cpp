// Match statistics against hand-computed cases, and the standings that feed them.
#include "statistics.h"

#include <gtest/gtest.h>

#include <cmath>

#include "standings.h"

namespace {

constexpr double kTolerance = 1e-6;

TEST(StatisticsTest, EloFromPairTables) {
  struct Case {
    Pentanomial pairs;
    double score, elo, low, high, superiority;
  };
  const double inf = INFINITY;
  // Worked by hand: mean and variance of the pair scores 0, 1/4, 1/2, 3/4, 1, then
  // Elo(mean +- 1.96 sqrt(variance / pairs)) and Phi((mean - 1/2) / sqrt(variance / pairs)).
  const Case cases[] = {
      {{0, 0, 0, 0, 10}, 1, inf, inf, inf, 1},
      {{10, 0, 0, 0, 0}, 0, -inf, -inf, -inf, 0},
      {{0, 0, 7, 0, 0}, 0.5, 0, 0, 0, 0.5},
      {{1, 0, 2, 3, 4}, 0.725, 168.402125, 24.961591, 410.886658, 0.990138},
      {{3, 10, 20, 12, 5}, 0.53, 20.871205, -28.926020, 71.546095, 0.794460},
  };
  for (const Case& c : cases) {
    const EloEstimate estimate = estimate_elo(c.pairs);
    EXPECT_NEAR(estimate.score, c.score, kTolerance);
    for (const auto& [got, want] :
         {std::pair{estimate.elo, c.elo}, {estimate.elo_low, c.low}, {estimate.elo_high, c.high}}) {
      if (std::isinf(want)) {
        EXPECT_EQ(got, want);
      } else {
        EXPECT_NEAR(got, want, kTolerance);
      }
    }
    EXPECT_NEAR(estimate.superiority, c.superiority, kTolerance);
  }
}

TEST(StatisticsTest, EloAndScoreAreInverse) {
  for (const double elo : {-400.0, -35.5, 0.0, 10.0, 250.0}) {
    EXPECT_NEAR(score_to_elo(elo_to_score(elo)), elo, kTolerance);
  }
  EXPECT_NEAR(elo_to_score(400), 10.0 / 11.0, kTolerance);
}

TEST(StatisticsTest, SprtLogLikelihoodRatioAndVerdicts) {
  const SprtSettings settings{0, 10, 0.05, 0.05};
  const double bound = std::log(0.95 / 0.05);
  // Hand-computed: pairs * (s1 - s0) * (2 mean - s0 - s1) / (2 variance), s = score of Elo.
  SprtState state = sprt({1, 2, 2, 3, 4}, settings);
  EXPECT_NEAR(state.llr, 0.219712, kTolerance);
  EXPECT_NEAR(state.upper, bound, kTolerance);
  EXPECT_NEAR(state.lower, -bound, kTolerance);
  EXPECT_EQ(state.verdict, SprtVerdict::kContinue);
  EXPECT_NEAR(sprt({3, 10, 20, 12, 5}, settings).llr, 0.246336, kTolerance);
  // Empty cells get a small weight, so two kinds of outcome are enough to decide; one is not.
  EXPECT_EQ(sprt({0, 0, 0, 1, 30}, settings).verdict, SprtVerdict::kAcceptH1);
  EXPECT_EQ(sprt({30, 1, 0, 0, 0}, settings).verdict, SprtVerdict::kAcceptH0);
  EXPECT_EQ(sprt({0, 0, 1, 0, 0}, settings).verdict, SprtVerdict::kContinue);
  EXPECT_EQ(sprt({0, 0, 0, 0, 30}, settings).verdict, SprtVerdict::kContinue);
  EXPECT_EQ(sprt({}, settings).llr, 0);
  EXPECT_EQ(sprt({}, {0, 10, 0.1, 0.2}).upper, std::log(0.8 / 0.1));
}

GameRecord game(long number, int difference, int forfeit_side = -1) {
  GameRecord record;
  record.number = number;
  record.difference = difference;
  record.forfeit_side = forfeit_side;
  return record;
}

TEST(StatisticsTest, StandingsCountGamesAndPairsFromEngineASide) {
  Standings standings;
  // Game 1: A is Black and wins; game 2: A is White, Black wins, so A loses: one point per pair.
  ASSERT_TRUE(standings.add(game(1, 10)));
  EXPECT_EQ(standings.pairs(), (Pentanomial{}));
  ASSERT_TRUE(standings.add(game(2, 4)));
  EXPECT_FALSE(standings.add(game(2, -4)));
  // Pair 2: a draw, then B (White in game 3) forfeits: 1.5 points for A.
  ASSERT_TRUE(standings.add(game(4, 0)));
  ASSERT_TRUE(standings.add(game(3, 0, 1)));
  EXPECT_EQ(standings.pairs(), (Pentanomial{0, 0, 1, 1, 0}));
  const Tally& a = standings.tally(0);
  const Tally& b = standings.tally(1);
  EXPECT_EQ(a.wins, 2);
  EXPECT_EQ(a.draws, 1);
  EXPECT_EQ(a.losses, 1);
  EXPECT_EQ(b.forfeits, 1);
  EXPECT_EQ(b.losses, 2);
  EXPECT_EQ(a.finished, 3);
  EXPECT_DOUBLE_EQ(a.disc_difference, 10 - 4 + 0);
  EXPECT_DOUBLE_EQ(standings.score(), 2.5 / 4);
}

}  // namespace
