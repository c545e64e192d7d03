// Multi-ProbCut, the one for both searches: whether a shallow search predicts that a node fails
// high or low at a confidence level (selectivity.h).
#pragma once

#include <cmath>
#include <cstddef>

#include "search_nodes.h"
#include "selectivity.h"

namespace search {

// Whether the shallow searches `probe(alpha, beta)` (fail-soft, the searches `fit.shallow` deep
// that `fit` maps to the node's value) predict at confidence level `level` that the node fails
// high on `beta` or low on `alpha`; the bound it fails on then in *score. A bound at or beyond
// ±`limit`, a game won or lost, is not probed for.
template <class Probe>
bool probcut(const selectivity::Fit& fit, int level, int alpha, int beta, int limit, int* score,
             Probe&& probe) {
  const double margin = selectivity::kDeviations[static_cast<std::size_t>(level)] * fit.sigma;
  // A probe that fails low on the high side bounds the shallow value from above, which may
  // answer the low side's question without a second probe.
  int ceiling = kInfinity;
  if (beta < limit) {
    const int bound = static_cast<int>(std::ceil((beta + margin - fit.intercept) / fit.slope));
    ceiling = probe(bound - 1, bound);
    if (ceiling >= bound) {
      *score = beta;
      return true;
    }
  }
  if (alpha > -limit) {
    const int bound = static_cast<int>(std::floor((alpha - margin - fit.intercept) / fit.slope));
    if (ceiling <= bound || probe(bound, bound + 1) <= bound) {
      *score = alpha;
      return true;
    }
  }
  return false;
}

}  // namespace search
