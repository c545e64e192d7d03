// The results of a run of any number of engines: the standings of each pairing, as a two-engine
// match keeps them (by the game's number within its pairing), and what they give together.
#pragma once

#include <set>
#include <vector>

#include "ratings.h"
#include "record.h"
#include "schedule.h"
#include "standings.h"
#include "time_use.h"

class TournamentStandings {
 public:
  explicit TournamentStandings(Schedule schedule = Schedule());

  // Counts one game of the run; false (and nothing counted) when its number is already counted.
  bool add(const GameRecord& record);
  bool has(long number) const { return numbers_.count(number) > 0; }
  long games() const { return static_cast<long>(numbers_.size()); }
  // The games counted that the solver ended.
  long adjudicated() const;

  const Schedule& schedule() const { return schedule_; }
  // How the engines used their clocks in the games counted.
  const TimeUse& time_use() const { return time_use_; }
  // The results of pairing `index`, its first engine as engine A.
  const Standings& pairing(int index) const { return pairings_[static_cast<std::size_t>(index)]; }
  // An engine's results over all its pairings.
  Tally tally(int engine) const;
  // Its points over its games, 0..1 (0 without games).
  double score(int engine) const;
  // The engine that the ratings put at 0 when it can be (see fit_ratings), or kPoolMean, the
  // default: the mean of the engines rated finitely.
  void set_rating_anchor(int engine) { rating_anchor_ = engine; }
  int rating_anchor() const { return rating_anchor_; }
  // Every engine's rating fitted on all the games.
  RatingFit ratings() const;

 private:
  Schedule schedule_;
  std::vector<Standings> pairings_;
  TimeUse time_use_;
  std::set<long> numbers_;
  int rating_anchor_ = kPoolMean;
};
