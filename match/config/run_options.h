// The settings of a vesk-match run as one type, with their defaults.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_config.h"
#include "openings.h"
#include "ratings.h"
#include "schedule.h"
#include "standings.h"
#include "statistics.h"
#include "time_control.h"

constexpr double kDefaultTimeout = 10;
// Scheduler jitter on a loaded machine reaches tens of milliseconds: cutting answers off at zero
// would turn it into losses on time.
constexpr std::chrono::milliseconds kDefaultTimeMargin{100};
constexpr int kDefaultOpeningPlies = 8;
constexpr std::uint64_t kDefaultSeed = 1;
// More game slots than this would only queue engine processes for the same cores.
constexpr long kMaxConcurrency = 256;
// Forfeits in a row by one engine that stop a run: enough that a rare fault does not, few enough
// that a broken engine does not waste a night.
constexpr long kDefaultMaxForfeits = 10;

struct Options {
  std::string command[kEngines];  // --black and --white: engine A (Black in odd games) and B
  // The engines of the run, in order: from --engine, else from the two commands above.
  std::vector<EngineConfig> engines;
  bool named = false;  // the engines came from --engine
  // The key=value words of each --engine, and those of --each that every engine gets unless it
  // gives its own: the engines are made again from both once the command line is read, so that
  // --each applies wherever it stands.
  std::vector<std::vector<std::string>> engine_words;
  std::vector<std::string> each_words;
  TournamentKind tournament = TournamentKind::kMatch;
  long games = 1;  // per pairing
  double timeout = kDefaultTimeout;
  TimeControl time_control;  // from --tc or --st: the clock of every engine without tc=
  Micros time_margin = kDefaultTimeMargin;
  int adjudicate_empties = 0;  // --adjudicate: solve games at this many empty squares; 0: never
  std::string openings_file;   // empty: random openings, "none": the start position
  bool openings_given = false;
  int start = 1;
  int random_plies = kDefaultOpeningPlies;
  std::uint64_t seed = kDefaultSeed;
  bool sprt = false;
  SprtSettings sprt_settings;
  std::string record;
  bool resume = false;
  std::string engine_log;
  long concurrency = 1;
  bool affinity = false;                    // each game slot's engines on processors of their own
  long max_forfeits = kDefaultMaxForfeits;  // 0: never stop for forfeits
  Shard shard;
  std::vector<std::string> merge;    // record files to sum up instead of playing
  std::vector<std::string> ratings;  // record files of any runs to rate together instead
  std::string results;               // JSON file of the results, rewritten as games end
  std::string report;                // HTML page of the results, rewritten as games end
  // The engine, by its name made printable, that a tournament's ratings put at 0; empty for the
  // mean of the engines rated finitely.
  std::string anchor;

  // A run of one game shows every move.
  bool one_game() const { return games == 1 && engines.size() == kEngines; }
};

// The engine among `names` that --anchor names, or kPoolMean without --anchor. False when it
// names none of them.
bool anchor_engine(const Options& options, const std::vector<std::string>& names, int* engine);

// Engine `engine`'s clock: its own tc=, else the run's.
const TimeControl& engine_clock(const Options& options, std::size_t engine);
// Whether any engine plays on a clock.
bool on_clock(const Options& options);

// The engine next to this executable, so that the runner works from any directory.
std::string default_engine();

// The openings the run plays: none for a single game unless asked, else from the file or random.
// False with a message when the file cannot be read.
bool run_openings(const Options& options, OpeningSource* openings, std::string* error);
