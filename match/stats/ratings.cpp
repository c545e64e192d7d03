#include "ratings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using Matrix = std::vector<std::vector<double>>;

constexpr double kZ95 = 1.959963984540054;
constexpr double kEloPerNatural = 400 / 2.302585092994046;  // 400 / ln 10
constexpr int kMaxNewtonSteps = 100;
constexpr int kMaxHalvings = 60;
constexpr double kConverged = 1e-12;
constexpr int kPairGames = 2;
constexpr double kHalf = 0.5;
// The chance left outside a one-sided 95% bound.
constexpr double kOneSidedError = 0.05;
// How far beyond the pool's ratings the one-sided bounds are searched for: where one game in
// e^(5000 / 174) is won, no sweep of a few games is likely.
constexpr double kBoundSearchElo = 5000;

// Games and points of a pairing's first engine.
struct Totals {
  double games = 0;
  double points = 0;
};

Totals totals(const PairingResults& result) {
  Totals t;
  for (int k = 0; k < kPairOutcomes; ++k) {
    t.games += kPairGames * static_cast<double>(result.pairs[k]);
    t.points += kHalf * k * static_cast<double>(result.pairs[k]);
  }
  for (int h = 0; h < static_cast<int>(result.unpaired.size()); ++h) {
    t.games += static_cast<double>(result.unpaired[h]);
    t.points += kHalf * h * static_cast<double>(result.unpaired[h]);
  }
  return t;
}

// The engines that `from` reaches along `edges` (edges[i][j]: i leads to j).
std::vector<bool> reached(int from, const std::vector<std::vector<bool>>& edges) {
  std::vector<bool> seen(edges.size(), false);
  std::vector<int> stack = {from};
  seen[static_cast<std::size_t>(from)] = true;
  while (!stack.empty()) {
    const auto at = static_cast<std::size_t>(stack.back());
    stack.pop_back();
    for (std::size_t next = 0; next < edges.size(); ++next) {
      if (edges[at][next] && !seen[next]) {
        seen[next] = true;
        stack.push_back(static_cast<int>(next));
      }
    }
  }
  return seen;
}

// The inverse of a symmetric positive definite matrix, by Gauss-Jordan elimination.
Matrix inverse(Matrix a) {
  const std::size_t n = a.size();
  Matrix result(n, std::vector<double>(n, 0));
  for (std::size_t k = 0; k < n; ++k) result[k][k] = 1;
  for (std::size_t column = 0; column < n; ++column) {
    std::size_t pivot = column;
    for (std::size_t row = column + 1; row < n; ++row) {
      if (std::abs(a[row][column]) > std::abs(a[pivot][column])) pivot = row;
    }
    std::swap(a[column], a[pivot]);
    std::swap(result[column], result[pivot]);
    const double scale = a[column][column];
    for (std::size_t k = 0; k < n; ++k) {
      a[column][k] /= scale;
      result[column][k] /= scale;
    }
    for (std::size_t row = 0; row < n; ++row) {
      if (row == column) continue;
      const double factor = a[row][column];
      for (std::size_t k = 0; k < n; ++k) {
        a[row][k] -= factor * a[column][k];
        result[row][k] -= factor * result[column][k];
      }
    }
  }
  return result;
}

double logistic(double x) { return 1 / (1 + std::exp(-x)); }

// The maximum-likelihood fit over the engines that take points from one another, both ways (the
// pool), with the first of `members` at 0; ratings come back in natural units (Elo over
// 400 / ln 10).
class Fit {
 public:
  Fit(std::size_t engines, const std::vector<int>& members,
      const std::vector<PairingResults>& results)
      : index_(engines, -1) {
    for (std::size_t k = 0; k < members.size(); ++k) {
      index_[static_cast<std::size_t>(members[k])] = static_cast<int>(k);
    }
    for (const PairingResults& result : results) {
      if (slot(result.first) >= 0 && slot(result.second) >= 0) results_.push_back(result);
    }
    theta_.assign(members.size(), 0);
  }

  void run() {
    double current = log_likelihood(theta_);
    for (int step = 0; step < kMaxNewtonSteps; ++step) {
      const std::vector<double> move = newton_step();
      double size = 1;
      std::vector<double> next = theta_;
      bool better = false;
      for (int halving = 0; halving < kMaxHalvings && !better; ++halving, size /= 2) {
        for (std::size_t k = 1; k < theta_.size(); ++k) next[k] = theta_[k] + size * move[k - 1];
        const double value = log_likelihood(next);
        better = value >= current;
        if (better) current = value;
      }
      if (!better) break;
      double largest = 0;
      for (std::size_t k = 1; k < theta_.size(); ++k) {
        largest = std::max(largest, std::abs(next[k] - theta_[k]));
      }
      theta_ = next;
      if (largest < kConverged) break;
    }
  }

  double rating(int engine) const { return theta_[static_cast<std::size_t>(slot(engine))]; }

  // The sandwich variance of a contrast of the ratings, sum c_k rating_k over the members in
  // their order: the information matrix's inverse around the spread of the clusters' score
  // contributions. The first member's rating is fixed, so its weight drops out.
  double contrast_variance(const std::vector<double>& contrast) const {
    const std::size_t n = theta_.size() - 1;
    if (n == 0) return 0;
    Matrix information(n, std::vector<double>(n, 0));
    Matrix spread(n, std::vector<double>(n, 0));
    for (const PairingResults& result : results_) {
      const double p = probability(result, theta_);
      const Totals t = totals(result);
      double squares = 0;
      for (int k = 0; k < kPairOutcomes; ++k) {
        const double deviation = kHalf * k - kPairGames * p;
        squares += static_cast<double>(result.pairs[k]) * deviation * deviation;
      }
      for (int h = 0; h < static_cast<int>(result.unpaired.size()); ++h) {
        const double deviation = kHalf * h - p;
        squares += static_cast<double>(result.unpaired[h]) * deviation * deviation;
      }
      add_pair_term(&information, result, t.games * p * (1 - p));
      add_pair_term(&spread, result, squares);
    }
    const Matrix inverted = inverse(information);
    // The contrast through the inverse: a = inverse * c, then a' spread a.
    std::vector<double> through(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 0; k < n; ++k) through[j] += inverted[j][k] * contrast[k + 1];
    }
    double value = 0;
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 0; k < n; ++k) value += through[j] * spread[j][k] * through[k];
    }
    return value;
  }

 private:
  int slot(int engine) const { return index_[static_cast<std::size_t>(engine)]; }

  double probability(const PairingResults& result, const std::vector<double>& theta) const {
    return logistic(theta[static_cast<std::size_t>(slot(result.first))] -
                    theta[static_cast<std::size_t>(slot(result.second))]);
  }

  double log_likelihood(const std::vector<double>& theta) const {
    double value = 0;
    for (const PairingResults& result : results_) {
      const Totals t = totals(result);
      const double p = probability(result, theta);
      if (t.points > 0) value += t.points * std::log(p);
      if (t.games - t.points > 0) value += (t.games - t.points) * std::log(1 - p);
    }
    return value;
  }

  // Adds `weight` times the pairing's outer product (+1 for its first engine, -1 for its second)
  // over the free ratings (all but the first engine's).
  void add_pair_term(Matrix* matrix, const PairingResults& result, double weight) const {
    const int a = slot(result.first) - 1;
    const int b = slot(result.second) - 1;
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    if (a >= 0) (*matrix)[at(a)][at(a)] += weight;
    if (b >= 0) (*matrix)[at(b)][at(b)] += weight;
    if (a >= 0 && b >= 0) {
      (*matrix)[at(a)][at(b)] -= weight;
      (*matrix)[at(b)][at(a)] -= weight;
    }
  }

  std::vector<double> newton_step() const {
    const std::size_t n = theta_.size() - 1;
    Matrix information(n, std::vector<double>(n, 0));
    std::vector<double> gradient(n, 0);
    for (const PairingResults& result : results_) {
      const Totals t = totals(result);
      const double p = probability(result, theta_);
      add_pair_term(&information, result, t.games * p * (1 - p));
      const double excess = t.points - t.games * p;
      const int a = slot(result.first) - 1;
      const int b = slot(result.second) - 1;
      if (a >= 0) gradient[static_cast<std::size_t>(a)] += excess;
      if (b >= 0) gradient[static_cast<std::size_t>(b)] -= excess;
    }
    const Matrix inverted = inverse(information);
    std::vector<double> step(n, 0);
    for (std::size_t j = 0; j < n; ++j) {
      for (std::size_t k = 0; k < n; ++k) step[j] += inverted[j][k] * gradient[k];
    }
    return step;
  }

  std::vector<int> index_;  // each engine's place among the members, or -1
  std::vector<PairingResults> results_;
  std::vector<double> theta_;
};

// An engine of the pool that an engine outside it met: its rating and the pairs and lone games
// between them.
struct Opponent {
  double elo = 0;
  double trials = 0;
};

// The bound on the rating of an engine that took every point from `opponents` (`above`), or none:
// the rating at which that happens with chance 5%. A pair gives the engine no points with chance
// at most one minus its expected score in a game, whatever links the pair's two games, so the
// bound holds for pairs and lone games alike. Infinite without an opponent.
double one_sided_bound(const std::vector<Opponent>& opponents, bool above) {
  const double infinity = std::numeric_limits<double>::infinity();
  if (opponents.empty()) return above ? -infinity : infinity;
  const auto chance = [&](double elo) {
    double log_chance = 0;
    for (const Opponent& opponent : opponents) {
      const double score = logistic((elo - opponent.elo) / kEloPerNatural);
      log_chance += opponent.trials * std::log(above ? score : 1 - score);
    }
    return log_chance;
  };
  // The chance of the sweep rises with the rating for an engine above, falls for one below.
  double low = opponents.front().elo, high = low;
  for (const Opponent& opponent : opponents) {
    low = std::min(low, opponent.elo);
    high = std::max(high, opponent.elo);
  }
  low -= kBoundSearchElo;
  high += kBoundSearchElo;
  const double level = std::log(kOneSidedError);
  for (int halving = 0; halving < kMaxHalvings; ++halving) {
    const double middle = low + (high - low) / 2;
    ((chance(middle) < level) == above ? low : high) = middle;
  }
  return low + (high - low) / 2;
}

}  // namespace

RatingFit fit_ratings(int engines, const std::vector<PairingResults>& results, int anchor) {
  const auto count = static_cast<std::size_t>(engines);
  RatingFit fit;
  fit.ratings.resize(count);
  if (engines == 0) return fit;
  // took[i][j]: i took points from j; trials[i][j]: the pairs and lone games between them.
  std::vector<std::vector<bool>> took(count, std::vector<bool>(count, false));
  std::vector<std::vector<double>> trials(count, std::vector<double>(count, 0));
  for (const PairingResults& result : results) {
    const Totals t = totals(result);
    if (t.games == 0) continue;
    const auto f = static_cast<std::size_t>(result.first);
    const auto s = static_cast<std::size_t>(result.second);
    if (t.points > 0) took[f][s] = true;
    if (t.games - t.points > 0) took[s][f] = true;
    double sum = 0;
    for (const long pairs : result.pairs) sum += static_cast<double>(pairs);
    for (const long games : result.unpaired) sum += static_cast<double>(games);
    trials[f][s] += sum;
    trials[s][f] += sum;
  }
  std::vector<std::vector<bool>> reaches;  // reaches[i][j]: a chain of points taken from i to j
  for (std::size_t e = 0; e < count; ++e) reaches.push_back(reached(static_cast<int>(e), took));
  // The pool: the largest group whose engines all reach one another.
  std::vector<int> pool;
  for (std::size_t e = 0; e < count; ++e) {
    std::vector<int> group;
    for (std::size_t other = 0; other < count; ++other) {
      if (reaches[e][other] && reaches[other][e]) group.push_back(static_cast<int>(other));
    }
    const auto holds_anchor = [anchor](const std::vector<int>& members) {
      return std::find(members.begin(), members.end(), anchor) != members.end();
    };
    if (group.size() > pool.size() ||
        (group.size() == pool.size() && holds_anchor(group) && !holds_anchor(pool))) {
      pool = group;
    }
  }
  fit.pool = static_cast<int>(pool.size());
  Fit fitted(count, pool, results);
  fitted.run();
  // The ratings of the pool against its mean, or against the anchor when it is in the pool.
  const bool anchored = std::find(pool.begin(), pool.end(), anchor) != pool.end();
  fit.anchor = anchored ? anchor : kPoolMean;
  std::vector<double> origin(pool.size(), anchored ? 0 : 1.0 / static_cast<double>(pool.size()));
  if (anchored) {
    origin[static_cast<std::size_t>(std::find(pool.begin(), pool.end(), anchor) - pool.begin())] =
        1;
  }
  double offset = 0;
  for (std::size_t k = 0; k < pool.size(); ++k) offset += origin[k] * fitted.rating(pool[k]);
  std::vector<double> pool_elo(count, 0);
  for (std::size_t k = 0; k < pool.size(); ++k) {
    const auto engine = static_cast<std::size_t>(pool[k]);
    Rating& rating = fit.ratings[engine];
    std::vector<double> contrast = origin;
    for (double& weight : contrast) weight = -weight;
    contrast[k] += 1;
    rating.known = true;
    rating.elo = pool_elo[engine] = kEloPerNatural * (fitted.rating(pool[k]) - offset);
    const double error =
        kEloPerNatural * std::sqrt(std::max(0.0, fitted.contrast_variance(contrast)));
    rating.low = rating.elo - kZ95 * error;
    rating.high = rating.elo + kZ95 * error;
  }
  // The engines above or below the pool, bounded by their games against it.
  const double infinity = std::numeric_limits<double>::infinity();
  const int first = pool.front();
  for (std::size_t e = 0; e < count; ++e) {
    const bool above = reaches[e][static_cast<std::size_t>(first)];
    const bool below = reaches[static_cast<std::size_t>(first)][e];
    if (above == below) continue;  // in the pool, or nothing says
    Rating& rating = fit.ratings[e];
    rating.known = true;
    std::vector<Opponent> opponents;
    for (const int member : pool) {
      const auto at = static_cast<std::size_t>(member);
      if (trials[e][at] > 0) opponents.push_back({pool_elo[at], trials[e][at]});
    }
    const double bound = one_sided_bound(opponents, above);
    rating.elo = above ? infinity : -infinity;
    rating.low = above ? bound : -infinity;
    rating.high = above ? infinity : bound;
  }
  return fit;
}
