// Match statistics: the sequential test's error rates and the intervals' coverage by simulation,
// the samples at the edges as a table, the summary lines they print, and the standings that feed
// them.
#include "statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sprt_simulation.h"
#include "standings.h"
#include "summary.h"

namespace {

constexpr double kTolerance = 1e-6;
const double inf = INFINITY;

using simulation::PairLaw;
using simulation::Shape;

// Pairs drawn from `law` into a table.
Pentanomial sample(simulation::PairSource* source, long pairs) {
  Pentanomial table{};
  for (long i = 0; i < pairs; ++i) ++table[source->next()];
  return table;
}

TEST(StatisticsTest, EloFromPairTablesWithBothSidesScoring) {
  struct Case {
    Pentanomial pairs;
    double score, elo, low, high, superiority;
  };
  // Worked apart from the runner: the mean of the pair scores 0, 1/4, 1/2, 3/4, 1; each bound is
  // the score where twice the log-likelihood ratio of the most likely table with that mean
  // (every cell holding 0.001 pairs more) reaches 1.96^2; the LOS is Phi of its signed root at
  // one half. The intervals lean toward the side the results spread to, and stay finite where a
  // normal interval on the mean would pass a score of 1 (the last two tables: +inf both).
  const Case cases[] = {
      {{1, 0, 2, 3, 4}, 0.725, 168.402125, -4.933696, 339.983414, 0.971751},
      {{3, 10, 20, 12, 5}, 0.53, 20.871205, -29.608499, 71.928651, 0.793769},
      {{1, 0, 0, 0, 1}, 0.5, 0, -559.607137, 559.607137, 0.5},
      {{0, 0, 1, 3, 6}, 0.875, 338.039216, 151.897818, 535.366426, 0.999474},
  };
  for (const Case& c : cases) {
    const EloEstimate estimate = estimate_elo(c.pairs);
    EXPECT_EQ(estimate.bound, EloBound::kInterval);
    EXPECT_NEAR(estimate.score, c.score, kTolerance);
    for (const auto& [got, want] :
         {std::pair{estimate.elo, c.elo}, {estimate.elo_low, c.low}, {estimate.elo_high, c.high}}) {
      EXPECT_NEAR(got, want, kTolerance);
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

// The two-sided intervals, Elo and normalized Elo, cover the true value in about 95% of the
// matches: checked on samples drawn from laws of known strength, one of them at an 85% score over
// 30 pairs, where the pairs often reach both ends of the table (and a normal interval on the mean
// passes a score of 1 now and then): the interval must still hold, and stay finite.
TEST(StatisticsTest, IntervalsCoverTheTrueEloInNinetyFivePercentOfMatches) {
  struct Case {
    const char* law_name;
    PairLaw law;
    long pairs;
    bool normalized;  // its normalized interval is checked too
  };
  const Case cases[] = {
      {"even, independent games", simulation::law_at_score({0.2, 0}, 0.5), 60, true},
      {"+150 Elo, split openings", simulation::law_at({0.1, 0.4}, 150, SprtModel::kLogistic), 60,
       true},
      {"+300 Elo, an 85% score", simulation::law_at({0.1, 0}, 300, SprtModel::kLogistic), 30,
       false},
  };
  constexpr long kSamples = 4000;
  // About 4 standard errors of the count of misses either way.
  constexpr double kLeast = 0.935, kMost = 0.965;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.law_name);
    const double elo = score_to_elo(simulation::mean_of(c.law));
    const double normalized = simulation::normalized_elo_of(c.law);
    simulation::PairSource source(c.law, 7);
    long intervals = 0, covered = 0, normalized_covered = 0, infinite = 0;
    for (long i = 0; i < kSamples; ++i) {
      const EloEstimate e = estimate_elo(sample(&source, c.pairs));
      if (e.bound != EloBound::kInterval) continue;
      ++intervals;
      infinite += std::isinf(e.elo_low) || std::isinf(e.elo_high);
      covered += e.elo_low <= elo && elo <= e.elo_high;
      normalized_covered += e.normalized_low <= normalized && normalized <= e.normalized_high;
    }
    EXPECT_GE(intervals, kSamples * kLeast);
    EXPECT_EQ(infinite, 0);
    for (const long count : {covered, c.normalized ? normalized_covered : covered}) {
      EXPECT_GE(double(count) / double(intervals), kLeast);
      EXPECT_LE(double(count) / double(intervals), kMost);
    }
  }
}

// After a clean sweep only a one-sided bound is claimed, and it must hold whatever the law. When
// A wins a pair with chance w and loses it otherwise, 7 pairs all won prove the bound
// 0.05^(1/7) = 0.652 on the score at 95%: it is wrong exactly when A sweeps while w is below
// it, at most 5% of the matches. A bound claiming more would be wrong more often at some w.
TEST(StatisticsTest, BoundsAfterASweepAreWrongInAtMostFivePercentOfMatches) {
  constexpr long kSamples = 4000;
  constexpr long kPairs = 7;
  constexpr double kMost = 0.06;  // 5% and 3 standard errors of the count
  for (const double w : {0.55, 0.6, 0.65, 0.7, 0.75}) {
    for (const PairLaw& law : {PairLaw{1 - w, 0, 0, 0, w}, PairLaw{w, 0, 0, 0, 1 - w}}) {
      SCOPED_TRACE(w);
      const double elo = score_to_elo(simulation::mean_of(law));
      simulation::PairSource source(law, 11);
      long wrong = 0;
      for (long i = 0; i < kSamples; ++i) {
        const EloEstimate e = estimate_elo(sample(&source, kPairs));
        const bool one_sided = e.bound == EloBound::kLowerBound || e.bound == EloBound::kUpperBound;
        wrong += one_sided && !(e.elo_low <= elo && elo <= e.elo_high);
      }
      EXPECT_LE(double(wrong) / kSamples, kMost);
    }
  }
}

// The real error rates of the sequential test, from tests run pair by pair on draws exactly at
// ELO0 (accepting H1 is the error, at rate alpha) and exactly at ELO1 (accepting H0, at rate
// beta). Each must lie within 2 points of its nominal rate: about 4 standard errors of the
// binomial count at 2000 runs (3 at 1000). With alpha 2% and beta 10% an exchange of the two
// shows. The normal approximation this test replaced erred in 9% to 11% of the runs at
// [0, 40] where 5% was asked.
TEST(StatisticsTest, SequentialTestErrsAtTheRatesAskedFor) {
  struct Case {
    const char* name;
    SprtSettings settings;
    Shape shape;
    long runs;
  };
  const Case cases[] = {
      {"0 40, independent games", {0, 40, 0.05, 0.05}, {0.2, 0}, 2000},
      {"0 40, split openings", {0, 40, 0.05, 0.05}, {0.1, 0.4}, 2000},
      {"-10 30, alpha 2%, beta 10%", {-10, 30, 0.02, 0.10}, {0.2, 0}, 2000},
      {"normalized 0 40", {0, 40, 0.05, 0.05, SprtModel::kNormalized}, {0.1, 0.4}, 1000},
  };
  constexpr long kMaxPairs = 100000;
  constexpr double kRateTolerance = 0.02;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SprtSettings& s = c.settings;
    const simulation::Rates at_h0 = simulation::run_tests(
        simulation::law_at(c.shape, s.elo0, s.model), s, c.runs, kMaxPairs, 1);
    const simulation::Rates at_h1 = simulation::run_tests(
        simulation::law_at(c.shape, s.elo1, s.model), s, c.runs, kMaxPairs, 1);
    EXPECT_EQ(at_h0.undecided + at_h1.undecided, 0);
    EXPECT_NEAR(double(at_h0.accepted_h1) / double(c.runs), s.alpha, kRateTolerance);
    EXPECT_NEAR(double(at_h1.accepted_h0) / double(c.runs), s.beta, kRateTolerance);
  }
}

// The samples at the edges: what the Elo line may claim, and how the test moves at [0, 20]. The
// last table's ratio, 10.6 at [0, 50], is that of the most likely pentanomial distributions; the
// normal approximation gave 14.9.
TEST(StatisticsTest, SamplesAtTheEdgesBoundWhatTheyCanAndTheTestMovesOn) {
  struct Case {
    const char* name;
    Pentanomial pairs;
    EloBound bound;
    double elo_bound;  // the one-sided bound, when there is one
    double superiority;
    SprtSettings settings;
    SprtVerdict verdict;
    double llr_low, llr_high;
  };
  const SprtSettings narrow{0, 20};
  const SprtVerdict go_on = SprtVerdict::kContinue;
  const SprtVerdict h0 = SprtVerdict::kAcceptH0;
  const SprtVerdict h1 = SprtVerdict::kAcceptH1;
  const Case cases[] = {
      {"one pair won", {0, 0, 0, 0, 1}, EloBound::kTooFewPairs, 0, 0, narrow, go_on, 0, 0.2},
      {"one pair lost", {1, 0, 0, 0, 0}, EloBound::kTooFewPairs, 0, 0, narrow, go_on, -0.2, 0},
      {"one pair even", {0, 0, 1, 0, 0}, EloBound::kTooFewPairs, 0, 0, narrow, go_on, -0.2, 0},
      {"4 pairs won", {0, 0, 0, 0, 4}, EloBound::kTooFewPairs, 0, 0, narrow, go_on, 0, 1},
      {"7 pairs won",
       {0, 0, 0, 0, 7},
       EloBound::kLowerBound,
       108.942,
       1 - 1 / 128.0,
       narrow,
       go_on,
       0,
       1},
      {"7 pairs won by half a point or more",
       {0, 0, 0, 3, 4},
       EloBound::kTooFewPairs,
       0,
       0,
       narrow,
       go_on,
       0,
       1},
      {"20 pairs won by half a point or more",
       {0, 0, 0, 8, 12},
       EloBound::kLowerBound,
       104.240,
       1 - std::pow(2 / 3.0, 20),
       narrow,
       go_on,
       0,
       2.94},
      {"7 pairs lost",
       {7, 0, 0, 0, 0},
       EloBound::kUpperBound,
       -108.942,
       1 / 128.0,
       narrow,
       go_on,
       -1,
       0},
      {"60 pairs won", {0, 0, 0, 0, 60}, EloBound::kLowerBound, 516.304, 1, narrow, h1, 2.94, 4},
      {"60 pairs lost",
       {60, 0, 0, 0, 0},
       EloBound::kUpperBound,
       -516.304,
       0,
       narrow,
       h0,
       -4,
       -2.94},
      {"100 pairs alike", {0, 0, 100, 0, 0}, EloBound::kAllPairsEven, 0, 0, narrow, h0, -7, -5},
      {"known table", {2, 10, 30, 40, 18}, EloBound::kInterval, 0, 0, {0, 50}, h1, 10.55, 10.60},
  };
  constexpr double kBoundTolerance = 0.05;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EloEstimate e = estimate_elo(c.pairs);
    EXPECT_EQ(e.bound, c.bound);
    if (c.bound == EloBound::kLowerBound) {
      EXPECT_NEAR(e.elo_low, c.elo_bound, kBoundTolerance);
      EXPECT_EQ(e.elo_high, inf);
      EXPECT_NEAR(e.superiority, c.superiority, kTolerance);
    }
    if (c.bound == EloBound::kUpperBound) {
      EXPECT_EQ(e.elo_low, -inf);
      EXPECT_NEAR(e.elo_high, c.elo_bound, kBoundTolerance);
      EXPECT_NEAR(e.superiority, c.superiority, kTolerance);
    }
    const SprtState state = sprt(c.pairs, c.settings);
    EXPECT_EQ(state.verdict, c.verdict);
    EXPECT_GE(state.llr, c.llr_low);
    EXPECT_LE(state.llr, c.llr_high);
  }
  // The widest hypotheses the command line takes weigh a sample soundly, on either scale.
  for (const SprtModel model : {SprtModel::kLogistic, SprtModel::kNormalized}) {
    const double most = max_sprt_elo(model);
    for (const auto& [elo0, elo1] : {std::pair{-most, most}, {-most, 1 - most}, {most - 1, most}}) {
      SCOPED_TRACE(elo0);
      for (const Pentanomial& pairs : {Pentanomial{2, 10, 30, 40, 18}, Pentanomial{0, 0, 0, 0, 9},
                                       Pentanomial{5, 0, 0, 0, 0}}) {
        const SprtState state = sprt(pairs, {elo0, elo1, 0.05, 0.05, model});
        EXPECT_TRUE(std::isfinite(state.llr)) << state.llr;
      }
    }
  }
}

// Games that give A `points` half points in pair after pair, as records with their colours.
Standings standings_of(const Pentanomial& pairs) {
  Standings standings;
  long game = 0;
  for (int points = 0; points < kPairOutcomes; ++points) {
    for (long i = 0; i < pairs[points]; ++i) {
      const int first = std::min(points, 2);  // A is Black in the pair's first game
      for (const int half_points : {first, points - first}) {
        GameRecord record;
        record.number = ++game;
        const int a_difference = (half_points - 1) * 10;
        record.difference = a_plays_black(game) ? a_difference : -a_difference;
        EXPECT_TRUE(standings.add(record));
      }
    }
  }
  return standings;
}

std::string printed_results(const Standings& standings, const SprtSettings* settings) {
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  print_results(out, standings, settings);
  std::fclose(out);
  std::string result(text, size);
  std::free(text);
  return result;
}

std::string line_starting(const std::string& text, const std::string& start) {
  const std::size_t at = text.find("\n" + start);
  if (at == std::string::npos) return "";
  return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
}

TEST(StatisticsTest, SummaryStatesWhatThePairsBear) {
  struct Case {
    Pentanomial pairs;
    const char* elo;
    const char* normalized;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 7},
       "Elo of A against B: above +108.9 at 95% (A won all 7 pairs), LOS above 99.2%",
       "normalized Elo: none, draw ratio 0.0%"},
      {{7, 0, 0, 0, 0},
       "Elo of A against B: below -108.9 at 95% (B won all 7 pairs), LOS below 0.8%",
       "normalized Elo: none, draw ratio 0.0%"},
      {{0, 0, 0, 1, 0},
       "Elo of A against B: +190.8, too few pairs for an interval or LOS (1 pair)",
       "normalized Elo: none, draw ratio 50.0%"},
      {{0, 0, 200, 0, 0},
       "Elo of A against B: +0.0, no interval or LOS: all 200 pairs even",
       "normalized Elo: none, draw ratio 0.0%"},
      {{3, 10, 20, 12, 5},
       "Elo of A against B: +20.9 [-29.6, +71.9] (95%), LOS 79.4%",
       "normalized Elo: +28.6 [-39.8, +96.9] (95%), draw ratio 22.0%"},
  };
  for (const Case& c : cases) {
    const std::string text = printed_results(standings_of(c.pairs), nullptr);
    EXPECT_EQ(line_starting(text, "Elo "), c.elo) << text;
    EXPECT_EQ(line_starting(text, "normalized "), c.normalized) << text;
  }
  const SprtSettings unequal{0, 20, 0.02, 0.1};
  EXPECT_EQ(line_starting(printed_results(standings_of({0, 0, 30, 0, 0}), &unequal), "SPRT "),
            "SPRT elo0 0 elo1 20 alpha 0.02 beta 0.1: LLR -1.77, bounds [-2.28, 3.81], 77% of "
            "the way to H0: undecided");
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
