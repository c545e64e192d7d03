// The joint ratings of a tournament against simulated tournaments of known strengths, and the
// schedule that pairs the engines.
#include "ratings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "schedule.h"

namespace {

constexpr double kEloPerNatural = 400 / 2.302585092994046;

// Black's first-move edge and the draw rate of the simulated games, so that the two games of a
// pair are not alike and draws count.
constexpr double kColourEdge = 40;
constexpr double kDrawShare = 0.2;

// One simulated game between ratings `black` and `white`: Black's half points (0, 1, 2).
int simulate_game(double black, double white, std::mt19937_64* generator) {
  std::uniform_real_distribution<double> uniform(0, 1);
  const double expected = 1 / (1 + std::pow(10.0, -(black + kColourEdge - white) / 400));
  // Draws take kDrawShare of the games; the rest splits so that the expected score holds.
  const double draw = kDrawShare * 2 * std::min(expected, 1 - expected);
  const double win = expected - draw / 2;
  const double u = uniform(*generator);
  return u < win ? 2 : u < win + draw ? 1 : 0;
}

// A round robin of `games_per_pair` pairs per pairing between engines of the true `ratings`.
std::vector<PairingResults> simulate(const std::vector<double>& ratings, int pairs_per_pairing,
                                     std::mt19937_64* generator) {
  const Schedule schedule(TournamentKind::kRoundRobin, static_cast<int>(ratings.size()));
  std::vector<PairingResults> results;
  for (const Pairing& pairing : schedule.pairings()) {
    PairingResults result{pairing.first, pairing.second, {}, {}};
    const double first = ratings[static_cast<std::size_t>(pairing.first)];
    const double second = ratings[static_cast<std::size_t>(pairing.second)];
    for (int pair = 0; pair < pairs_per_pairing; ++pair) {
      const int as_black = simulate_game(first, second, generator);
      const int as_white = 2 - simulate_game(second, first, generator);
      result.pairs[static_cast<std::size_t>(as_black + as_white)]++;
    }
    results.push_back(result);
  }
  return results;
}

// The true ratings as the fit states them: against the mean of the engines `pool` lists, or
// against `anchor`.
std::vector<double> measured_from(const std::vector<double>& truth, const std::vector<int>& pool,
                                  int anchor) {
  double origin = 0;
  if (anchor != kPoolMean) {
    origin = truth[static_cast<std::size_t>(anchor)];
  } else {
    for (const int engine : pool) origin += truth[static_cast<std::size_t>(engine)] / pool.size();
  }
  std::vector<double> relative;
  for (const double rating : truth) relative.push_back(rating - origin);
  return relative;
}

TEST(RatingsTest, SimulatedRoundRobinsGiveTheTrueRatingsWithinTheirIntervals) {
  const std::vector<double> truth = {0, -60, 120, -200};
  constexpr int kRuns = 300;
  constexpr int kPairs = 60;
  for (const int anchor : {kPoolMean, 1}) {
    SCOPED_TRACE(anchor);
    const std::vector<double> expected = measured_from(truth, {0, 1, 2, 3}, anchor);
    std::mt19937_64 generator(20261215);
    std::vector<int> covered(truth.size(), 0);
    std::vector<double> error_sum(truth.size(), 0);
    for (int run = 0; run < kRuns; ++run) {
      const RatingFit fit =
          fit_ratings(static_cast<int>(truth.size()), simulate(truth, kPairs, &generator), anchor);
      EXPECT_EQ(fit.anchor, anchor);
      EXPECT_EQ(fit.pool, 4);
      double sum = 0;
      for (std::size_t k = 0; k < truth.size(); ++k) {
        const Rating& rating = fit.ratings[k];
        ASSERT_TRUE(rating.known);
        ASSERT_TRUE(std::isfinite(rating.elo));
        sum += rating.elo;
        error_sum[k] += rating.elo - expected[k];
        covered[k] += rating.low <= expected[k] && expected[k] <= rating.high;
      }
      if (anchor == kPoolMean) {
        EXPECT_NEAR(sum, 0, 1e-6);
      }
    }
    for (std::size_t k = 0; k < truth.size(); ++k) {
      SCOPED_TRACE(k);
      if (static_cast<int>(k) == anchor) {
        EXPECT_EQ(covered[k], kRuns);  // [0, 0] around its 0
        continue;
      }
      // Unbiased to within a few Elo, and the 95% intervals hold the truth about 95% of the time
      // (the bounds leave room for 300 runs' chance: about three standard deviations).
      EXPECT_LT(std::abs(error_sum[k] / kRuns), 8);
      EXPECT_GE(covered[k], 0.91 * kRuns);
      EXPECT_LE(covered[k], 0.99 * kRuns);
    }
  }
}

// An engine far below the others loses every game in most tournaments. The others keep their
// finite differences and intervals that hold the truth 95% of the time, measured from their own
// mean; the one that lost everything gets an upper bound. Where such a sweep is only likely
// (an engine 500 Elo below), the bound is wrong in at most 5% of the tournaments.
TEST(RatingsTest, AnEngineThatLostEverythingIsBoundedAndTheOthersKeepTheirDifferences) {
  struct Case {
    double weakest;
    int pairs;
    int least_sweeps;  // of kRuns tournaments, the weakest took no point in at least these
  };
  const Case cases[] = {{-1500, 30, 1900}, {-500, 10, 100}};
  constexpr int kRuns = 2000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weakest);
    const std::vector<double> truth = {c.weakest, 0, 100, 250};
    const std::vector<double> expected = measured_from(truth, {1, 2, 3}, kPoolMean);
    std::mt19937_64 generator(5);
    int sweeps = 0, wrong = 0;
    std::vector<int> covered(truth.size(), 0);
    for (int run = 0; run < kRuns; ++run) {
      const RatingFit fit = fit_ratings(4, simulate(truth, c.pairs, &generator));
      const Rating& weakest = fit.ratings[0];
      ASSERT_TRUE(weakest.known);
      if (!std::isinf(weakest.elo)) continue;
      ++sweeps;
      EXPECT_EQ(weakest.elo, -INFINITY);
      EXPECT_EQ(weakest.low, -INFINITY);
      ASSERT_TRUE(std::isfinite(weakest.high));
      wrong += expected[0] > weakest.high;
      EXPECT_EQ(fit.pool, 3);
      EXPECT_EQ(fit.anchor, kPoolMean);
      for (std::size_t k = 1; k < truth.size(); ++k) {
        const Rating& rating = fit.ratings[k];
        ASSERT_TRUE(std::isfinite(rating.low) && std::isfinite(rating.high));
        covered[k] += rating.low <= expected[k] && expected[k] <= rating.high;
      }
    }
    EXPECT_GE(sweeps, c.least_sweeps);
    EXPECT_LE(wrong, 0.05 * kRuns);
    if (sweeps < 1000) continue;
    for (std::size_t k = 1; k < truth.size(); ++k) {
      SCOPED_TRACE(k);
      // About four standard deviations of the count either way.
      EXPECT_GE(covered[k], 0.93 * sweeps);
      EXPECT_LE(covered[k], 0.97 * sweeps);
    }
  }
}

TEST(RatingsTest, TwoEnginesGetTheEloOfTheirScore) {
  PairingResults result{0, 1, {3, 10, 20, 12, 5}, {0, 1, 0}};
  const std::vector<Rating> ratings = fit_ratings(2, {result}).ratings;
  // 50 pairs and one drawn game: 2 * 53 / 2 + 0.5 points of 101 games for the first engine,
  // half the difference either side of their mean.
  const double score = (0.5 * (10 + 2 * 20 + 3 * 12 + 4 * 5) + 0.5) / 101;
  EXPECT_NEAR(ratings[0].elo, score_to_elo(score) / 2, 1e-6);
  EXPECT_NEAR(ratings[1].elo, -score_to_elo(score) / 2, 1e-6);
  EXPECT_LT(ratings[1].low, ratings[1].elo);
  EXPECT_GT(ratings[1].high, ratings[1].elo);
  const std::vector<Rating> anchored = fit_ratings(2, {result}, 0).ratings;
  EXPECT_NEAR(anchored[1].elo, -score_to_elo(score), 1e-6);
  EXPECT_EQ(anchored[0].low, anchored[0].high);
}

TEST(RatingsTest, WhoTookEveryPointIsBoundedOnOneSideAndWhoIsNotLinkedIsUnrated) {
  // Engine 1 lost every game of 20 pairs to engine 0 (enough to bound it below engine 0, as 7
  // pairs bound a match); engine 2 drew with 0 and beat it, so 0 and 2 are the pool; engine 3
  // played no one; engine 4 only beat engine 1, so nothing says how it compares with the pool;
  // engine 5 beat engine 2 in every game.
  const std::vector<PairingResults> results = {
      {0, 1, {0, 0, 0, 0, 20}, {}},
      {0, 2, {0, 2, 2, 0, 0}, {}},
      {1, 4, {3, 0, 0, 0, 0}, {}},
      {2, 5, {20, 0, 0, 0, 0}, {}},
  };
  for (const int anchor : {kPoolMean, 0, 1}) {
    SCOPED_TRACE(anchor);
    const RatingFit fit = fit_ratings(6, results, anchor);
    const std::vector<Rating>& ratings = fit.ratings;
    // Engine 1 cannot be at 0: the others would be infinite.
    EXPECT_EQ(fit.anchor, anchor == 1 ? kPoolMean : anchor);
    EXPECT_EQ(fit.pool, 2);
    EXPECT_TRUE(std::isfinite(ratings[0].elo));
    EXPECT_GT(ratings[2].elo, ratings[0].elo);
    EXPECT_TRUE(std::isfinite(ratings[2].low) && std::isfinite(ratings[2].high));
    EXPECT_EQ(ratings[1].elo, -INFINITY);
    EXPECT_LT(ratings[1].high, ratings[0].elo);
    EXPECT_EQ(ratings[5].elo, INFINITY);
    EXPECT_GT(ratings[5].low, ratings[2].elo);
    EXPECT_FALSE(ratings[3].known);
    EXPECT_FALSE(ratings[4].known);
  }
}

TEST(TournamentScheduleTest, PairingsAndGameNumbersGoBothWays) {
  struct Case {
    TournamentKind kind;
    int engines;
    std::vector<std::pair<int, int>> pairings;
  };
  const Case cases[] = {
      {TournamentKind::kMatch, 2, {{0, 1}}},
      {TournamentKind::kGauntlet, 4, {{0, 1}, {0, 2}, {0, 3}}},
      {TournamentKind::kRoundRobin, 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}},
  };
  for (const Case& c : cases) {
    const Schedule schedule(c.kind, c.engines);
    ASSERT_EQ(schedule.pairing_count(), static_cast<int>(c.pairings.size()));
    for (int index = 0; index < schedule.pairing_count(); ++index) {
      const Pairing& pairing = schedule.pairings()[static_cast<std::size_t>(index)];
      EXPECT_EQ(std::pair(pairing.first, pairing.second),
                c.pairings[static_cast<std::size_t>(index)]);
    }
    // Every number is one game of one pairing; pairs stay together with colours swapped.
    std::vector<std::vector<long>> seen(c.pairings.size());
    for (long number = 1; number <= schedule.last_number(8); ++number) {
      const Seating seating = schedule.seating(number);
      EXPECT_EQ(schedule.number(seating.pairing, seating.game), number);
      const Pairing& pairing = schedule.pairings()[static_cast<std::size_t>(seating.pairing)];
      EXPECT_EQ(seating.black, seating.game % 2 == 1 ? pairing.first : pairing.second);
      EXPECT_EQ(seating.white, seating.game % 2 == 1 ? pairing.second : pairing.first);
      seen[static_cast<std::size_t>(seating.pairing)].push_back(seating.game);
      EXPECT_EQ(schedule.seating(number % 2 == 1 ? number + 1 : number - 1).pairing,
                seating.pairing);
    }
    for (const std::vector<long>& games : seen) {
      ASSERT_EQ(games.size(), 8u);
      for (std::size_t k = 0; k < games.size(); ++k) EXPECT_EQ(games[k], static_cast<long>(k) + 1);
    }
  }
  EXPECT_EQ(unique_names({"", "Mine", "", ""}, {"Vesk", "x", "Vesk", "Mine"}),
            (std::vector<std::string>{"Vesk", "Mine", "Vesk-2", "Mine-2"}));
}

}  // namespace
