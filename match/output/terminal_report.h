// What a run of vesk-match shows: the engines, every move of a single game, a line per game or a
// progress line on a terminal, the problems, and the summary at the end.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "openings.h"
#include "referee.h"
#include "run_events.h"
#include "run_options.h"
#include "run_progress.h"
#include "schedule.h"
#include "tournament_standings.h"

class TerminalReport : public MatchView {
 public:
  TerminalReport(std::FILE* out, const Options& options) : out_(out), options_(options) {}

  // The engines of the run, kept to name them in the progress line and the summary.
  void engines(const std::vector<Entrant>& entrants) override;
  // Play begins, with `games` resumed: the time left counts from here.
  void resumed(long games) override;
  void opening(const Opening& opening) override;
  void move(int ply, int side, int move) override;
  // A finished game, with `standings` and `total` (games the run will hold) for the progress line.
  void game(long game, const Seat* seats, const GameOutcome& outcome,
            const TournamentStandings& standings, long total) override;
  // A problem of the run, on standard error, never run into the progress line.
  void error(const std::string& message) override;
  void warning(const std::string& message) override;
  void summary(const TournamentStandings& standings, const OpeningSource& openings,
               const RunFigures& figures) override;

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
  ProgressClock clock_;
};
