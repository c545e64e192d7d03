/*
 * Measures this run's pace from the games added since begin(), so resumed games count toward the
 * total but not toward the speed.
 */
#include "run_progress.h"

#include <algorithm>

double Progress::rate() const { return played > 0 && seconds > 0 ? played / seconds : 0; }

double Progress::seconds_left() const {
  if (planned <= 0 || rate() <= 0) return -1;
  // With 20 games resumed, 60 counted after 20 seconds and 100 planned, the rate is 2 a second and
  // 20 seconds are left. A count beyond the plan gives 0, not a negative time, which would mean
  // unknown.
  return static_cast<double>(std::max(0L, planned - games)) / rate();
}

void ProgressClock::begin(long games) {
  begun_ = std::chrono::steady_clock::now();
  games_at_begin_ = games;
}

Progress ProgressClock::now(long games, long planned) const {
  Progress progress;
  progress.games = games;
  progress.planned = planned;
  progress.played = games - games_at_begin_;
  progress.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begun_).count();
  return progress;
}
