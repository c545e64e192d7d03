// Ratings of every engine of a tournament fitted on all its games together: the logistic Elo
// model by maximum likelihood, each game scored 1, 1/2 or 0 for its first engine (so draws count
// as half a point). The engines that take points from one another, both ways and through each
// other, form the pool that the games rate finitely; its mean is at 0, or one engine of it that
// the caller names. The 95% intervals come from the sandwich estimate of the covariance with the
// pairs of games as clusters, so that the two games of an opening (which are not independent) and
// draws (which make the results less spread) are accounted for as the pair statistics of a
// two-engine match account for them. An engine that took every point, or none, against the pool
// has an infinite estimate and a one-sided bound, exact whatever the pairs' law; the others keep
// their finite differences.
#pragma once

#include <array>
#include <vector>

#include "statistics.h"

// The results of one pairing from its first engine's side.
struct PairingResults {
  int first = 0;
  int second = 1;
  Pentanomial pairs{};  // the pairs whose two games are both counted
  // The games counted without their partner, by the first engine's half points (0, 1, 2).
  std::array<long, 3> unpaired{};
};

struct Rating {
  // False when nothing says how the engine compares with the pool: no games link it to the pool,
  // or it took points only from engines below the pool and lost only to engines above it.
  bool known = false;
  // Elo against the pool's mean or the anchor, and its 95% interval. For an engine of the pool,
  // both ends finite (the anchor's interval is [0, 0]). For an engine above the pool (it took
  // every point from the engines of the pool it met) the estimate and `high` are +inf and `low`
  // is a lower bound at 95%, below it -inf with `high` an upper bound; the bound is itself
  // infinite when the engine met no engine of the pool.
  double elo = 0;
  double low = 0;
  double high = 0;
};

// The mean of the pool is at 0 rather than one engine.
constexpr int kPoolMean = -1;

struct RatingFit {
  std::vector<Rating> ratings;  // one per engine
  // The engine at 0 when the fit could put the one asked for there (it is in the pool), else
  // kPoolMean.
  int anchor = kPoolMean;
  // The engines rated finitely: the pool whose mean is at 0.
  int pool = 0;
};

// One rating per engine (`engines` of them) from the results of the pairings, with the pool's
// mean at 0 or, when it is in the pool, engine `anchor`. The pool is the largest group of
// engines that took points from one another (on a tie the one holding the anchor, else the
// lowest engine).
RatingFit fit_ratings(int engines, const std::vector<PairingResults>& results,
                      int anchor = kPoolMean);
