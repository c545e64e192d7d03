// What a run of vesk-match leaves, read back for the tests: the standings of its summary, and its
// records checked game by game.
#pragma once

#include <map>
#include <string>

#include "record.h"

// The standings lines of a tournament's summary by engine name, each as
// "ELO [LOW, HIGH]|GAMES|SCORE%|WINS|DRAWS|LOSSES" ("ELO|..." for an estimate without an
// interval: the anchor's and an infinite one without a bound; "below BOUND|..." or
// "above BOUND|..." for an infinite one with its bound; "unrated|..." for an engine not rated).
std::map<std::string, std::string> summary_standings(const std::string& out);

// The games of a record file by number, each line checked: it parses, its moves replay legally
// on the rules core, and its result is the one the final position gives (for an adjudicated game,
// the one the solver gives it).
std::map<long, GameRecord> checked_records(const std::string& path);
