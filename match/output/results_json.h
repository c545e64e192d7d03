// The results of a run as data for scripts and for the report page: the same figures the text
// summary prints, in JSON.
#pragma once

#include <string>
#include <vector>

#include "schedule.h"
#include "statistics.h"
#include "tournament_standings.h"

// What a run is, besides its results.
struct RunInfo {
  std::vector<Entrant> entrants;
  long games_per_pairing = 0;  // 0 when not known (a merge)
  long planned = 0;            // games the run holds when done; 0 when not known
  std::string openings;        // what the openings are
  bool sprt = false;
  SprtSettings sprt_settings;
  std::vector<std::string> command_line;
  // Why the run ended before its planned games ("signal 2", or the error that stopped it); empty
  // while it runs and when it played them (or its sequential test decided).
  std::string stopped;
};

// The results as one JSON object: the engines with their results and ratings, the standings
// order, every pairing's counts, pair results and Elo, the sequential test's state, and the run's
// options. `finished` tells a run that is over from one still being played.
std::string results_json(const RunInfo& info, const TournamentStandings& standings, bool finished);
