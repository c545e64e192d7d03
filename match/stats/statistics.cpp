#include "statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kEloScale = 400;
constexpr double kZ95 = 1.959963984540054;  // two-sided 95% quantile of the normal law
// The chance left outside a one-sided 95% bound.
constexpr double kOneSidedError = 0.05;
// Normalized Elo per unit of the score's distance from even in standard deviations:
// 800 / ln 10, which makes it match logistic Elo for small differences without draws.
constexpr double kNormalizedEloScale = 347.43558552260146;
// A pair is two games: the standard deviation of one game's score is this many times that of the
// pair's mean, as if the two games were independent, which keeps normalized Elo comparable with
// game-by-game counts.
constexpr double kGamesPerPairRoot = 1.4142135623730951;
// Every cell of the table gets this many pairs more in the test: a sample with one kind of pair
// result still has a likelihood that depends on the hypothesis, so the test moves and decides,
// while a real sample outweighs the prior at once.
constexpr double kPriorPairs = 1e-3;

constexpr int kEvenOutcome = 2;  // one point of two: the pair was split or drawn

// Score of one pair outcome on the 0..1 scale.
constexpr double pair_score(int outcome) { return outcome / double(kPairOutcomes - 1); }

using Distribution = std::array<double, kPairOutcomes>;

struct Moments {
  double mean = 0;
  double variance = 0;  // of one pair's score
  double third = 0;     // central moments
  double fourth = 0;
};

Moments moments(const Distribution& p) {
  Moments m;
  for (int k = 0; k < kPairOutcomes; ++k) m.mean += p[k] * pair_score(k);
  for (int k = 0; k < kPairOutcomes; ++k) {
    const double d = pair_score(k) - m.mean;
    m.variance += p[k] * d * d;
    m.third += p[k] * d * d * d;
    m.fourth += p[k] * d * d * d * d;
  }
  return m;
}

Distribution frequencies(const Pentanomial& pairs, double prior) {
  double total = 0;
  for (const long count : pairs) total += count + prior;
  Distribution p{};
  for (int k = 0; k < kPairOutcomes; ++k) p[k] = (pairs[k] + prior) / total;
  return p;
}

double standard_normal_cdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// ---------------------------------------------------------------------------------------------
// The most likely pair distribution under a constraint
// ---------------------------------------------------------------------------------------------

// The distribution q closest to the observed frequencies `p` (every cell positive) in likelihood
// among those with sum q_k v_k = 0: by a Lagrange multiplier, q_k = p_k / (1 + lambda v_k), where
// lambda is the root of f(lambda) = sum p_k v_k / (1 + lambda v_k). f falls strictly from +inf to
// -inf between the poles of the largest and the smallest v, so the root is found by Newton steps
// kept inside a bracket that halves when a step would leave it. `v` must have both signs.
// Returns the divisors 1 + lambda v_k.
Distribution tilt_divisors(const Distribution& p, const Distribution& v) {
  const double v_high = *std::max_element(v.begin(), v.end());
  const double v_low = *std::min_element(v.begin(), v.end());
  double low = -1 / v_high;  // f is +inf here ...
  double high = -1 / v_low;  // ... and -inf here
  double lambda = 0;
  constexpr int kMaxSteps = 200;
  for (int step = 0; step < kMaxSteps; ++step) {
    double f = 0, slope = 0;
    for (int k = 0; k < kPairOutcomes; ++k) {
      const double term = v[k] / (1 + lambda * v[k]);
      f += p[k] * term;
      slope -= p[k] * term * term;
    }
    if (f == 0) break;
    (f > 0 ? low : high) = lambda;
    double next = lambda - f / slope;
    if (!(next > low && next < high)) next = low + (high - low) / 2;
    if (next == lambda) break;
    lambda = next;
  }
  Distribution divisors{};
  for (int k = 0; k < kPairOutcomes; ++k) divisors[k] = 1 + lambda * v[k];
  return divisors;
}

// Divisors of the most likely distribution with expected score `score` (0 < score < 1).
Distribution divisors_at_score(const Distribution& p, double score) {
  Distribution v{};
  for (int k = 0; k < kPairOutcomes; ++k) v[k] = pair_score(k) - score;
  return tilt_divisors(p, v);
}

// Divisors of the most likely distribution whose pair score is `t` standard deviations above
// even: (mean - 1/2) = t sigma. The constraint is not linear in q, so it is linearised at the
// current mean m and deviation s, sum q_k ((x_k - 1/2) - t ((x_k - m)^2 + s^2) / (2 s)) = 0,
// which has the constraint's gradient and holds exactly when m and s are q's own; the tilt is
// repeated until they are.
Distribution divisors_at_t_value(const Distribution& p, double t) {
  constexpr int kMaxRounds = 100;
  constexpr double kSettled = 1e-9;
  Distribution q{};
  q.fill(1.0 / kPairOutcomes);  // a start with a deviation, which a lopsided sample may lack
  Distribution divisors{};
  divisors.fill(1);
  for (int round = 0; round < kMaxRounds; ++round) {
    const Moments m = moments(q);
    const double deviation = std::sqrt(m.variance);
    Distribution v{};
    for (int k = 0; k < kPairOutcomes; ++k) {
      const double d = pair_score(k) - m.mean;
      v[k] = (pair_score(k) - 0.5) - t * (d * d + m.variance) / (2 * deviation);
    }
    divisors = tilt_divisors(p, v);
    double change = 0;
    for (int k = 0; k < kPairOutcomes; ++k) {
      const double next = p[k] / divisors[k];
      change = std::max(change, std::abs(next - q[k]));
      q[k] = next;
    }
    if (change <= kSettled) break;
  }
  return divisors;
}

Distribution hypothesis_divisors(const Distribution& p, double elo, SprtModel model) {
  if (model == SprtModel::kNormalized) {
    return divisors_at_t_value(p, elo * kGamesPerPairRoot / kNormalizedEloScale);
  }
  return divisors_at_score(p, elo_to_score(elo));
}

// ---------------------------------------------------------------------------------------------
// What a sample with every pair won by one side can bound
// ---------------------------------------------------------------------------------------------

// Every one of `pairs` pairs gave the winner at least `least` of its points (above one half).
// The chance of such a pair is then at least q = 0.05^(1 / pairs) at 95%, so the winner's score
// is at least least * q; and were the score one half or less, that chance would be at most
// 0.5 / least, so all the pairs happen with at most (0.5 / least)^pairs. False when the bound
// does not even put the winner ahead.
bool winner_bounds(long pairs, double least, double* score, double* doubt) {
  *score = least * std::pow(kOneSidedError, 1.0 / double(pairs));
  *doubt = std::pow(0.5 / least, double(pairs));
  return *score > 0.5;
}

// The likelihood ratio statistic of the mean pair score `score`: twice the log-likelihood of the
// pairs under their own frequencies over that under the most likely distribution of the five pair
// results with that mean, the prior weight in every cell (as in the test) keeping each result
// possible. Zero at the frequencies' mean, it rises on both sides toward the scores the pairs rule
// out: a sample with a pair of A's worst result and one of its best bounds the score on both
// sides, whatever it is.
double likelihood_ratio(const Pentanomial& pairs, const Distribution& p, double score) {
  const Distribution divisors = divisors_at_score(p, score);
  double statistic = 0;
  for (int k = 0; k < kPairOutcomes; ++k) {
    statistic += 2 * (pairs[k] + kPriorPairs) * std::log(divisors[k]);
  }
  return statistic;
}

// The score between `inside` (where the statistic is below `level`) and `outside` (where it is
// above) at which the statistic reaches `level`, by bisection.
double likelihood_bound(const Pentanomial& pairs, const Distribution& p, double inside,
                        double outside, double level) {
  constexpr int kHalvings = 100;
  for (int k = 0; k < kHalvings; ++k) {
    const double middle = inside + (outside - inside) / 2;
    if (middle == inside || middle == outside) break;
    (likelihood_ratio(pairs, p, middle) <= level ? inside : outside) = middle;
  }
  return inside + (outside - inside) / 2;
}

// The 95% interval of the likelihood ratio (the scores whose statistic stays below the normal
// quantile squared, the chi-square quantile of one degree of freedom) and the LOS from the same
// statistic at an even score, signed as the mean lies from it. Unlike the normal interval on the
// mean, it cannot reach a score of 0 or 1 that the pairs rule out, so both ends stay finite.
void set_interval(const Pentanomial& pairs, long count, EloEstimate* e) {
  const Moments m = moments(frequencies(pairs, 0));
  const Distribution p = frequencies(pairs, kPriorPairs);
  const double centre = moments(p).mean;
  const double level = kZ95 * kZ95;
  // Scores this close to 0 or 1 are past every finite Elo a double holds.
  constexpr double kEdge = 1e-15;
  e->bound = EloBound::kInterval;
  e->elo_low = score_to_elo(likelihood_bound(pairs, p, centre, kEdge, level));
  e->elo_high = score_to_elo(likelihood_bound(pairs, p, centre, 1 - kEdge, level));
  const double root = std::sqrt(std::max(0.0, likelihood_ratio(pairs, p, 0.5)));
  e->superiority = standard_normal_cdf(centre >= 0.5 ? root : -root);
  // The t-value's standard error by the delta method on the mean and the variance.
  const double deviation = std::sqrt(m.variance);
  const double t = (m.mean - 0.5) / deviation;
  const double skewness = m.third / (m.variance * deviation);
  const double kurtosis = m.fourth / (m.variance * m.variance);
  const double t_error = std::sqrt((1 - t * skewness + t * t * (kurtosis - 1) / 4) / double(count));
  const double scale = kNormalizedEloScale / kGamesPerPairRoot;
  e->normalized = scale * t;
  e->normalized_low = scale * (t - kZ95 * t_error);
  e->normalized_high = scale * (t + kZ95 * t_error);
}

}  // namespace

double elo_to_score(double elo) { return 1 / (1 + std::pow(10.0, -elo / kEloScale)); }

double score_to_elo(double score) {
  if (score <= 0) return -std::numeric_limits<double>::infinity();
  if (score >= 1) return std::numeric_limits<double>::infinity();
  return -kEloScale * std::log10(1 / score - 1);
}

EloEstimate estimate_elo(const Pentanomial& pairs) {
  EloEstimate e;
  for (const long count : pairs) e.pairs += count;
  if (e.pairs == 0) return e;
  e.score = moments(frequencies(pairs, 0)).mean;
  e.elo = score_to_elo(e.score);
  int lowest = 0;
  while (pairs[lowest] == 0) ++lowest;
  int highest = kPairOutcomes - 1;
  while (pairs[highest] == 0) --highest;
  constexpr double inf = std::numeric_limits<double>::infinity();
  double score = 0, doubt = 0;
  if (lowest > kEvenOutcome) {
    if (!winner_bounds(e.pairs, pair_score(lowest), &score, &doubt)) return e;
    e.bound = EloBound::kLowerBound;
    e.elo_low = score_to_elo(score);
    e.elo_high = inf;
    e.superiority = 1 - doubt;
  } else if (highest < kEvenOutcome) {
    if (!winner_bounds(e.pairs, 1 - pair_score(highest), &score, &doubt)) return e;
    e.bound = EloBound::kUpperBound;
    e.elo_low = -inf;
    e.elo_high = score_to_elo(1 - score);
    e.superiority = doubt;
  } else if (lowest == highest) {
    if (e.pairs > 1) e.bound = EloBound::kAllPairsEven;
  } else {
    set_interval(pairs, e.pairs, &e);
  }
  return e;
}

double max_sprt_elo(SprtModel model) {
  constexpr double kMaxLogistic = 1000;
  constexpr double kMaxNormalized = 200;
  return model == SprtModel::kNormalized ? kMaxNormalized : kMaxLogistic;
}

const char* sprt_model_name(SprtModel model) {
  return model == SprtModel::kNormalized ? "normalized" : "logistic";
}

bool sprt_model_from_name(const std::string& name, SprtModel* model) {
  for (const SprtModel known : {SprtModel::kLogistic, SprtModel::kNormalized}) {
    if (name == sprt_model_name(known)) {
      *model = known;
      return true;
    }
  }
  return false;
}

SprtState sprt(const Pentanomial& pairs, const SprtSettings& settings) {
  SprtState state;
  state.lower = std::log(settings.beta / (1 - settings.alpha));
  state.upper = std::log((1 - settings.beta) / settings.alpha);
  long count = 0;
  for (const long c : pairs) count += c;
  if (count == 0) return state;
  const Distribution p = frequencies(pairs, kPriorPairs);
  const Distribution d0 = hypothesis_divisors(p, settings.elo0, settings.model);
  const Distribution d1 = hypothesis_divisors(p, settings.elo1, settings.model);
  // q_k = p_k / d_k under each hypothesis, so each pair of outcome k adds log(d0_k / d1_k).
  for (int k = 0; k < kPairOutcomes; ++k) {
    state.llr += (pairs[k] + kPriorPairs) * (std::log(d0[k]) - std::log(d1[k]));
  }
  if (state.llr >= state.upper) state.verdict = SprtVerdict::kAcceptH1;
  if (state.llr <= state.lower) state.verdict = SprtVerdict::kAcceptH0;
  return state;
}
