// Ratings of every engine of a tournament fitted on all its games together: the logistic Elo
// model by maximum likelihood, each game scored 1, 1/2 or 0 for its first engine (so draws count
// as half a point), with the first engine at 0. The 95% intervals come from the sandwich
// estimate of the covariance with the pairs of games as clusters, so that the two games of an
// opening (which are not independent) and draws (which make the results less spread) are
// accounted for as the pair statistics of a two-engine match account for them.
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
  // False when no games link the engine to the first one, so nothing says how they compare.
  bool known = false;
  // Elo against the first engine, and its 95% interval. Infinite when the engine took every
  // point, or none, against the engines it links to the first one through its games.
  double elo = 0;
  double low = 0;
  double high = 0;
};

// One rating per engine (`engines` of them, the first at 0) from the results of the pairings.
std::vector<Rating> fit_ratings(int engines, const std::vector<PairingResults>& results);
