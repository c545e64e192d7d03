#include "statistics.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kEloScale = 400;
constexpr double kZ95 = 1.959963984540054;  // two-sided 95% quantile of the normal law
// Empty cells of the table get this weight in the SPRT, so that a table with few kinds of outcome
// still has a variance and the test can stop.
constexpr double kEmptyCellWeight = 1e-3;
// With a single kind of pair outcome the variance is not known at all: no verdict before two.
constexpr int kOutcomeKindsForVerdict = 2;

// Score of one pair outcome on the 0..1 scale.
constexpr double pair_score(int outcome) { return outcome / double(kPairOutcomes - 1); }

struct Moments {
  double pairs = 0;
  double mean = 0;
  double variance = 0;  // of one pair's score
};

template <class Weight>
Moments moments(const Pentanomial& table, Weight&& weight) {
  Moments m;
  for (int k = 0; k < kPairOutcomes; ++k) m.pairs += weight(table[k]);
  if (m.pairs == 0) return m;
  for (int k = 0; k < kPairOutcomes; ++k) m.mean += weight(table[k]) * pair_score(k);
  m.mean /= m.pairs;
  for (int k = 0; k < kPairOutcomes; ++k) {
    const double deviation = pair_score(k) - m.mean;
    m.variance += weight(table[k]) * deviation * deviation;
  }
  m.variance /= m.pairs;
  return m;
}

double standard_normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace

double elo_to_score(double elo) { return 1 / (1 + std::pow(10.0, -elo / kEloScale)); }

double score_to_elo(double score) {
  if (score <= 0) return -std::numeric_limits<double>::infinity();
  if (score >= 1) return std::numeric_limits<double>::infinity();
  return -kEloScale * std::log10(1 / score - 1);
}

EloEstimate estimate_elo(const Pentanomial& pairs) {
  const Moments m = moments(pairs, [](long count) { return double(count); });
  EloEstimate estimate;
  if (m.pairs == 0) return estimate;
  const double error = std::sqrt(m.variance / m.pairs);
  estimate.score = m.mean;
  estimate.elo = score_to_elo(m.mean);
  estimate.elo_low = score_to_elo(m.mean - kZ95 * error);
  estimate.elo_high = score_to_elo(m.mean + kZ95 * error);
  const double excess = m.mean - 0.5;
  estimate.superiority = error > 0    ? standard_normal_cdf(excess / error)
                         : excess > 0 ? 1
                         : excess < 0 ? 0
                                      : 0.5;
  return estimate;
}

SprtState sprt(const Pentanomial& pairs, const SprtSettings& settings) {
  SprtState state;
  state.lower = std::log(settings.beta / (1 - settings.alpha));
  state.upper = std::log((1 - settings.beta) / settings.alpha);
  int kinds = 0;
  for (const long count : pairs) kinds += count > 0;
  if (kinds == 0) return state;
  const Moments m =
      moments(pairs, [](long count) { return count > 0 ? double(count) : kEmptyCellWeight; });
  const double s0 = elo_to_score(settings.elo0);
  const double s1 = elo_to_score(settings.elo1);
  state.llr = m.pairs * (s1 - s0) * (2 * m.mean - s0 - s1) / (2 * m.variance);
  if (kinds < kOutcomeKindsForVerdict) return state;
  if (state.llr >= state.upper) state.verdict = SprtVerdict::kAcceptH1;
  if (state.llr <= state.lower) state.verdict = SprtVerdict::kAcceptH0;
  return state;
}
