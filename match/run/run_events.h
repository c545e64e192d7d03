// What a match tells the world as it runs: what it shows (MatchView: the engines, the moves of a
// single game, each game, the problems, the summary) and the files that follow it (ResultsSink).
// The output room implements both, so the match runner does not depend on how they are shown.
#pragma once

#include <string>
#include <vector>

#include "openings.h"
#include "record.h"
#include "referee.h"
#include "schedule.h"
#include "tournament_standings.h"

// The figures of a run that the summary shows besides the results.
struct RunFigures {
  long played = 0;  // games played by this run (not resumed)
  double seconds = 0;
  long commands = 0;  // sent to all engines
  std::size_t slots = 1;
  int signal = 0;  // the signal that stopped the run, or 0
};

class MatchView {
 public:
  virtual ~MatchView() = default;
  // The engines of the run, kept to name them in the progress line and the summary.
  virtual void engines(const std::vector<Entrant>& entrants) = 0;
  virtual void resumed(long games) = 0;
  virtual void opening(const Opening& opening) = 0;
  virtual void move(int ply, int side, int move) = 0;
  // A finished game, with `standings` and `total` (games the run will hold) for the progress line.
  virtual void game(long game, const Seat* seats, const GameOutcome& outcome,
                    const TournamentStandings& standings, long total) = 0;
  // A problem of the run, never run into the progress line.
  virtual void error(const std::string& message) = 0;
  virtual void warning(const std::string& message) = 0;
  virtual void summary(const TournamentStandings& standings, const OpeningSource& openings,
                       const RunFigures& figures) = 0;
};

class ResultsSink {
 public:
  virtual ~ResultsSink() = default;
  // Keeps a game just counted in `standings`; the files follow once started.
  virtual void add(const GameRecord& record, const TournamentStandings& standings) = 0;
  // The engines are known, and the games the run will hold (0 when not known): the files are
  // written from now on.
  virtual void start(const std::vector<Entrant>& entrants, long planned,
                     const TournamentStandings& standings) = 0;
  // Writes the files as the run ends, `stopped` saying why it ended early (empty: it did not).
  // False with the first write that failed during the run.
  virtual bool finish(const TournamentStandings& standings, const std::string& stopped,
                      std::string* error) = 0;
};
