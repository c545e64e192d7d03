// One rating list from the records of any number of runs: matches, gauntlets and round robins,
// their shards and resumed parts alike. Each file is read and checked as a merge reads it, a run's
// games may lie in several files but none may appear twice, and an engine is the same engine in
// every run where it has the same name and command. The ratings are fitted on all the games
// together, as a tournament fits its own, and centred on the pool's mean.
#pragma once

#include <string>
#include <vector>

#include "ratings.h"
#include "standings.h"

struct RatedEngine {
  std::string name;
  std::string command;
  Tally tally;  // over all its games
  // Elo with the pool's mean (over the engines with a finite rating) at 0; not known for an
  // engine that no games link to the first engine read.
  Rating rating;
  long games() const { return tally.wins + tally.draws + tally.losses; }
  double score() const;
};

struct RatingList {
  std::vector<RatedEngine> engines;  // in the order the records first name them
  std::vector<std::string> files;
  long runs = 0;
  long games = 0;
  // The engines from the highest rating down, the unrated last.
  std::vector<int> order() const;
};

// The rating list of the records in `paths`. False with a message naming the file and the game
// when a file cannot be read, holds no games, or a game is refused as a merge refuses it (another
// run's game in the file, a game outside its run's plan, a game that appears twice).
bool rate_records(const std::vector<std::string>& paths, RatingList* list,
                  std::vector<std::string>* warnings, std::string* error);
