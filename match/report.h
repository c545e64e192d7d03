// What a run of vesk-match shows: the engines, every move of a single game, a line per game or a
// progress line on a terminal, the problems, and the summary at the end.
#pragma once

#include <cstdio>
#include <string>

#include "game.h"
#include "openings.h"
#include "options.h"
#include "standings.h"
#include "time_use.h"

// The figures of a run that the summary shows besides the results.
struct RunFigures {
  long played = 0;  // games played by this run (not resumed)
  double seconds = 0;
  long commands = 0;  // sent to all engines
  std::size_t slots = 1;
  int signal = 0;  // the signal that stopped the run, or 0
};

class Report {
 public:
  Report(std::FILE* out, const Options& options) : out_(out), options_(options) {}

  void engines();
  void resumed(long games);
  void opening(const MoveList& opening);
  void move(int ply, int side, int move);
  // A finished game, with `standings` and `total` (games the run will hold) for the progress line.
  void game(long game, const Seat* seats, const GameOutcome& outcome, const Standings& standings,
            long total);
  // A problem of the run, on standard error, never run into the progress line.
  void error(const std::string& message);
  void warning(const std::string& message);
  void summary(const Standings& standings, const TimeUse& time_use, const OpeningSource& openings,
               const RunFigures& figures);

 private:
  bool single_game() const { return options_.games == 1; }
  // A line of its own, never run into the progress line.
  void say(const std::string& line);
  void clear_progress();
  void show_progress(const Standings& standings, long total);
  void print_board(const Othello& position, const Seat* seats);

  std::FILE* out_;
  const Options& options_;
  bool progress_shown_ = false;
};
