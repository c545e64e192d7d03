// How far a run has gone and how fast: the games it counted, those its own play added (not those
// resumed), their rate since play began, and the time the games left take at that rate. The
// progress line and the report page show it.
#pragma once

#include <chrono>

struct Progress {
  long games = 0;      // counted so far, resumed ones included
  long planned = 0;    // the games the run holds when done; 0 when not known
  long played = 0;     // added by this run's play
  double seconds = 0;  // since play began

  // Games per second of this run's play; 0 before its first game.
  double rate() const;
  // Seconds the games left take at that rate; negative when not known (no game played yet, or
  // no planned total).
  double seconds_left() const;
};

class ProgressClock {
 public:
  // Play begins now, with `games` counted already.
  void begin(long games);
  // The progress now, with `games` counted of `planned`.
  Progress now(long games, long planned) const;

 private:
  std::chrono::steady_clock::time_point begun_ = std::chrono::steady_clock::now();
  long games_at_begin_ = 0;
};
