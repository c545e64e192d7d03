// How the engines of a match used their time, as the game records tell it: per engine the losses
// on time, the average and longest time of a move asked for, and the share of its clock an
// engine used in a game, on average over the games played on a clock.
#pragma once

#include <string>
#include <vector>

#include "record.h"
#include "schedule.h"

class TimeUse {
 public:
  explicit TimeUse(Schedule schedule = Schedule());

  // Counts the moves of one game, each to the engine the schedule seats at its colour.
  void add(const GameRecord& record);
  // Whether any game counted was played on a clock.
  bool clocked() const { return clocked_; }

  struct Tally {
    long losses = 0;  // games lost on time
    long moves = 0;   // moves with a time
    double seconds = 0;
    double longest = 0;
    long clock_games = 0;  // games on a clock in which the engine moved
    double share_sum = 0;  // of the clock used, summed over those games
  };
  const Tally& tally(int engine) const { return tallies_[static_cast<std::size_t>(engine)]; }
  int engines() const { return static_cast<int>(tallies_.size()); }

 private:
  Schedule schedule_;
  std::vector<Tally> tallies_;
  bool clocked_ = false;
};
