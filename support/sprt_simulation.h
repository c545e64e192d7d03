// Sequential tests run on simulated pair results: pentanomial laws with a chosen expected score or
// normalized Elo, seeded draws from them, and whole tests run pair by pair until they decide. The
// statistics tests check the error rates with it, and vesk-sprt-simulation measures them at
// length.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "statistics.h"

namespace simulation {

using PairLaw = std::array<double, kPairOutcomes>;

// The shape of a law apart from its strength: each game is drawn with chance `draws`, and a share
// `decided_by_opening` of the pairs is split whatever the engines do (each side wins the colour
// the opening favours), as lopsided openings make happen.
struct Shape {
  double draws = 0;
  double decided_by_opening = 0;
};

// The pair law of `shape` whose expected score is `score`: games independent within the other
// pairs, won with chance w and lost with chance l around the draws, w + draws / 2 chosen so that
// the mean over all pairs is `score`.
inline PairLaw law_at_score(const Shape& shape, double score) {
  const double rho = shape.decided_by_opening;
  const double game_score = (score - rho / 2) / (1 - rho);
  const double d = shape.draws;
  const double w = game_score - d / 2;
  const double l = 1 - w - d;
  return {(1 - rho) * l * l, (1 - rho) * 2 * l * d, (1 - rho) * (d * d + 2 * w * l) + rho,
          (1 - rho) * 2 * w * d, (1 - rho) * w * w};
}

inline double mean_of(const PairLaw& law) {
  double mean = 0;
  for (int k = 0; k < kPairOutcomes; ++k) mean += law[k] * k / (kPairOutcomes - 1);
  return mean;
}

// The normalized Elo of a law: (mean - 1/2) / (sqrt 2 sigma) * 800 / ln 10.
inline double normalized_elo_of(const PairLaw& law) {
  const double mean = mean_of(law);
  double variance = 0;
  for (int k = 0; k < kPairOutcomes; ++k) {
    const double d = double(k) / (kPairOutcomes - 1) - mean;
    variance += law[k] * d * d;
  }
  return (mean - 0.5) / std::sqrt(2 * variance) * 800 / std::log(10.0);
}

// The law of `shape` at `elo` in the model's own terms, the normalized one found by bisection.
inline PairLaw law_at(const Shape& shape, double elo, SprtModel model) {
  if (model == SprtModel::kLogistic) return law_at_score(shape, elo_to_score(elo));
  double low = 0.5 - 0.25 * (1 - shape.decided_by_opening);
  double high = 0.5 + 0.25 * (1 - shape.decided_by_opening);
  constexpr int kHalvings = 60;
  for (int i = 0; i < kHalvings; ++i) {
    const double middle = (low + high) / 2;
    (normalized_elo_of(law_at_score(shape, middle)) < elo ? low : high) = middle;
  }
  return law_at_score(shape, (low + high) / 2);
}

// Draws pair outcomes from a law by its cumulative chances, on 53-bit uniform numbers made from the
// engine's bits, so that a seed gives the same draws on every standard library.
class PairSource {
 public:
  PairSource(const PairLaw& law, std::uint64_t seed) : generator_(seed) {
    double sum = 0;
    for (int k = 0; k < kPairOutcomes; ++k) cumulative_[k] = sum += law[k];
  }
  int next() {
    constexpr int kMantissaBits = 53;
    const double u = double(generator_() >> (64 - kMantissaBits)) * std::ldexp(1.0, -kMantissaBits);
    for (int k = 0; k < kPairOutcomes - 1; ++k) {
      if (u < cumulative_[k]) return k;
    }
    return kPairOutcomes - 1;
  }

 private:
  std::mt19937_64 generator_;
  PairLaw cumulative_{};
};

struct Run {
  SprtVerdict verdict = SprtVerdict::kContinue;
  long pairs = 0;
};

// One sequential test, looking after every pair as the match runner does, stopped undecided after
// `max_pairs`.
inline Run run_test(PairSource* source, const SprtSettings& settings, long max_pairs) {
  Pentanomial table{};
  Run run;
  while (run.pairs < max_pairs && run.verdict == SprtVerdict::kContinue) {
    ++table[source->next()];
    ++run.pairs;
    run.verdict = sprt(table, settings).verdict;
  }
  return run;
}

struct Rates {
  long runs = 0;
  long accepted_h0 = 0, accepted_h1 = 0, undecided = 0;
  double mean_pairs = 0;
};

// `runs` tests on draws from `law`, the i-th seeded with seed + i.
inline Rates run_tests(const PairLaw& law, const SprtSettings& settings, long runs, long max_pairs,
                       std::uint64_t seed) {
  Rates rates;
  rates.runs = runs;
  double pairs = 0;
  for (long i = 0; i < runs; ++i) {
    PairSource source(law, seed + std::uint64_t(i));
    const Run run = run_test(&source, settings, max_pairs);
    pairs += double(run.pairs);
    rates.accepted_h0 += run.verdict == SprtVerdict::kAcceptH0;
    rates.accepted_h1 += run.verdict == SprtVerdict::kAcceptH1;
    rates.undecided += run.verdict == SprtVerdict::kContinue;
  }
  rates.mean_pairs = pairs / double(runs);
  return rates;
}

}  // namespace simulation
