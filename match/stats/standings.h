// The results of a match as its game records give them.
#pragma once

#include <array>
#include <map>

#include "record.h"
#include "schedule.h"
#include "statistics.h"

// Per engine over the games counted.
struct Tally {
  long wins = 0, draws = 0, losses = 0, forfeits = 0;
  long finished = 0;           // games played to the end
  double disc_difference = 0;  // summed over the finished games
};

class Standings {
 public:
  // Counts one game; false (and nothing counted) when its number is already counted.
  bool add(const GameRecord& record);
  bool has(long game) const { return half_points_of_a_.count(game) > 0; }
  long games() const { return static_cast<long>(half_points_of_a_.size()); }
  const Tally& tally(int engine) const { return tallies_[engine]; }
  // Engine A's points over the pairs whose two games are both counted.
  const Pentanomial& pairs() const { return pairs_; }
  // Engine A's share of the points over all counted games, 0..1.
  double score() const;
  // The counted games whose partner is not counted, by engine A's half points (0, 1, 2).
  std::array<long, 3> unpaired() const;

 private:
  std::map<long, int> half_points_of_a_;  // 0 loss, 1 draw, 2 win
  Tally tallies_[kEngines];
  Pentanomial pairs_{};
};
