// What a run of vesk-match shows: the engines, every move of a single game, a line per game or a
// progress line on a terminal, the problems, and the summary at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game.h"
#include "openings.h"
#include "options.h"
#include "tournament.h"
#include "tournament_standings.h"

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

  // The engines of the run, kept to name them in the progress line and the summary.
  void engines(const std::vector<Entrant>& entrants);
  void resumed(long games);
  void opening(const MoveList& opening);
  void move(int ply, int side, int move);
  // A finished game, with `standings` and `total` (games the run will hold) for the progress line.
  void game(long game, const Seat* seats, const GameOutcome& outcome,
            const TournamentStandings& standings, long total);
  // A problem of the run, on standard error, never run into the progress line.
  void error(const std::string& message);
  void warning(const std::string& message);
  void summary(const TournamentStandings& standings, const OpeningSource& openings,
               const RunFigures& figures);

 private:
  bool single_game() const { return options_.one_game(); }
  // A line of its own, never run into the progress line.
  void say(const std::string& line);
  void clear_progress();
  void show_progress(const TournamentStandings& standings, long total);
  void print_board(const Othello& position, const Seat* seats);

  std::FILE* out_;
  const Options& options_;
  std::vector<Entrant> entrants_;
  bool progress_shown_ = false;
};
