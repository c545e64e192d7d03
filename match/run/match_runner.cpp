#include "match_runner.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "merge.h"
#include "processors.h"
#include "statistics.h"

namespace {

constexpr int kExitError = 1;
constexpr int kSignalExitBase = 128;
constexpr mode_t kLogDirMode = 0755;
// How long a game whose engine was stopped by a signal waits for the runner's own signal.
constexpr std::chrono::seconds kOutsideStopWait{2};
constexpr std::chrono::milliseconds kSignalPoll{10};

}  // namespace

void Match::wait_for_signal(std::chrono::milliseconds most) const {
  const auto deadline = std::chrono::steady_clock::now() + most;
  while (flags_->signal == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kSignalPoll);
  }
}

Match::Match(const Options& options, OpeningSource openings, MatchView* report, ResultsSink* files,
             StopFlags* flags)
    : options_(options),
      openings_(std::move(openings)),
      report_(report),
      files_(files),
      flags_(flags),
      schedule_(options.tournament, static_cast<int>(options.engines.size())),
      standings_(schedule_),
      forfeits_in_a_row_(options.engines.size(), 0) {
  std::vector<std::string> texts;
  for (const EngineConfig& config : options.engines) texts.push_back(engine_text(config));
  std::vector<std::string> clocks;
  for (std::size_t engine = 0; engine < options.engines.size(); ++engine) {
    clocks.push_back(time_control_text(engine_clock(options, engine)));
  }
  std::vector<std::string> names;
  for (const EngineConfig& config : options.engines) names.push_back(config.name);
  int anchor = kPoolMean;
  // The command line has checked that it names an engine.
  anchor_engine(options, names, &anchor);
  standings_.set_rating_anchor(anchor);
  key_ = sized_key(adjudicated_run(run_key(options.tournament, texts, options.named,
                                           openings_.description(), clocks),
                                   options.adjudicate_empties),
                   {options.games, options.shard.index, options.shard.count});
}

int Match::run() {
  std::string error;
  if (!make_log_dir(&error) || !open_record(&error)) {
    report_->error(error);
    return kExitError;
  }
  // Counted, not listed: a run of any size starts its first game at once. The record holds only
  // games of this run (open_record refuses others).
  total_ = schedule_.games_in(options_.games, options_.shard);
  const long to_play = total_ - standings_.games();
  make_slots(std::max(1L, std::min(options_.concurrency, to_play)));
  if (!name_engines(&error)) {
    // A signal that came while the engines were asked their names is no fault of theirs.
    if (flags_->signal != 0) {
      report_->error("stopped by signal " + std::to_string(flags_->signal) +
                     " before the first game");
      return kSignalExitBase + flags_->signal;
    }
    report_->error(error);
    return kExitError;
  }
  report_->engines(entrants_);
  report_->resumed(resumed_);
  files_->start(entrants_, total_, standings_);
  const long processors = static_cast<long>(std::thread::hardware_concurrency());
  if (on_clock(options_) && processors > 0 && static_cast<long>(slots_.size()) > processors) {
    report_->warning("warning: " + std::to_string(slots_.size()) + " games at a time on " +
                     std::to_string(processors) +
                     " processors: the engines compete for them, which skews their times");
  }
  const auto begin = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (std::size_t slot = 1; slot < slots_.size(); ++slot) {
    threads.emplace_back([this, slot] { work(&slots_[slot]); });
  }
  work(&slots_[0]);
  for (std::thread& thread : threads) thread.join();
  RunFigures figures;
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  figures.played = standings_.games() - resumed_;
  // A run stopped by an error shows what it played before it, then why it stopped; its files
  // say it stopped, so that its page stops following it.
  if (!error_.empty() && figures.played == 0) {
    report_->error(error_);
    files_->finish(standings_, error_, &error);
    return kExitError;
  }
  for (const Slot& slot : slots_) {
    for (const auto& engine : slot.engines) figures.commands += engine->commands();
  }
  figures.slots = slots_.size();
  figures.signal = flags_->signal;
  report_->summary(standings_, openings_, figures);
  const std::string stopped =
      figures.signal != 0 ? "signal " + std::to_string(figures.signal) : error_;
  const bool files_written = files_->finish(standings_, stopped, &error);
  if (!error_.empty() || !files_written) {
    report_->error(!error_.empty() ? error_ : error);
    return kExitError;
  }
  return figures.signal != 0 ? kSignalExitBase + figures.signal : 0;
}

void Match::make_slots(long count) {
  // The command line made sure that every slot gets processors of its own.
  if (options_.affinity) processors_ = share_processors(allowed_processors(), count);
  slots_.resize(static_cast<std::size_t>(count));
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    for (std::size_t engine = 0; engine < options_.engines.size(); ++engine) {
      slots_[slot].engines.push_back(make_engine(options_.engines[engine].protocol,
                                                 engine_settings(static_cast<int>(engine), slot)));
    }
  }
}

EngineSettings Match::engine_settings(int engine, std::size_t slot) const {
  const EngineConfig& config = options_.engines[static_cast<std::size_t>(engine)];
  EngineSettings settings;
  settings.argv = config.argv;
  settings.directory = config.directory;
  settings.environment = config.environment;
  settings.options = config.options;
  if (!processors_.empty()) settings.processors = processors_[slot];
  settings.timeout = config.timeout > 0 ? config.timeout : options_.timeout;
  settings.interrupt = &flags_->signalled;
  settings.keyed = options_.named;
  if (!options_.engine_log.empty()) {
    // Engines given as --black and --white are A and B; others go by their number.
    const std::string label = options_.named ? std::to_string(engine + 1)
                                             : std::string(1, static_cast<char>('A' + engine));
    std::string base = options_.engine_log + "/engine-" + label;
    // Engines playing at the same time never share a log file.
    if (slots_.size() > 1) base.append("-").append(std::to_string(slot + 1));
    settings.error_log = base + ".stderr";
    settings.command_log = base + ".commands";
  }
  return settings;
}

// Starts every engine in the first slot and asks its name, before any game: the records need the
// names, and an engine that cannot start stops the run before it begins.
bool Match::name_engines(std::string* error) {
  // The logs file the exchange under the first game the run plays.
  long first_game = 1;
  while (first_game < schedule_.last_number(options_.games) &&
         (!plays(first_game) || standings_.has(first_game))) {
    ++first_game;
  }
  std::vector<std::string> given, answers;
  for (std::size_t k = 0; k < options_.engines.size(); ++k) {
    Engine& engine = *slots_[0].engines[k];
    std::string answer;
    Failure failure;
    if (openings_.has_positions() && !engine.takes_positions()) {
      const std::string label =
          options_.named ? std::to_string(k + 1) : std::string(1, static_cast<char>('A' + k));
      *error = "engine " + label + " (" + engine_text(options_.engines[k]) +
               ") cannot play the openings of " + options_.openings_file +
               ": some start from a position (a FEN line), and its protocol tells an engine only "
               "the moves from the start position; positions go to UGI and NBoard engines";
      return false;
    }
    engine.set_game(first_game);
    if (!engine.start(error)) return false;
    if (!engine.name(&answer, &failure)) {
      // Named as its games would name it, but for an answer it did not give.
      const EngineConfig& config = options_.engines[k];
      const std::string label = !options_.named       ? std::string(1, static_cast<char>('A' + k))
                                : config.name.empty() ? std::to_string(k + 1)
                                                      : config.name;
      *error = "stopped before the first game: engine " + label + " (" + engine_text(config) +
               "): sent '" + failure.sent + "', received " +
               (failure.received.empty() ? "nothing" : "'" + failure.received + "'") + ": " +
               failure.problem + "\n  likely cause: " + engine.likely_cause();
      return false;
    }
    given.push_back(options_.engines[k].name);
    answers.push_back(answer);
  }
  const std::vector<std::string> names = unique_names(given, answers);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string label =
        options_.named ? names[k] : std::string(1, static_cast<char>('A' + k));
    entrants_.push_back({names[k], label, engine_text(options_.engines[k])});
  }
  return true;
}

// Whether game `game` is one the run plays: in its shard, and not past --games in its pairing.
bool Match::plays(long game) const {
  return options_.shard.holds(game) && schedule_.seating(game).game <= options_.games;
}

bool Match::make_log_dir(std::string* error) const {
  if (options_.engine_log.empty() || mkdir(options_.engine_log.c_str(), kLogDirMode) == 0 ||
      errno == EEXIST) {
    return true;
  }
  *error = "cannot create '" + options_.engine_log + "'";
  return false;
}

// Why a recorded game does not belong to this run's games or shard, or nothing. Records written
// before keys held the size are checked by their numbers.
std::string Match::foreign(const GameRecord& record) const {
  const KeySize size{options_.games, options_.shard.index, options_.shard.count};
  KeySize recorded;
  key_run(record.match_key, &recorded);
  if (recorded.games > size.games) {
    return "was played for --games " + std::to_string(recorded.games) + ", more than --games " +
           std::to_string(size.games) + " of this run: give --games " +
           std::to_string(recorded.games) + " or more to resume it";
  }
  const bool same_shard =
      recorded.shard_index == size.shard_index && recorded.shard_count == size.shard_count;
  if (recorded.games > 0 && !same_shard) {
    return "was played in " + shard_text(recorded) + ", this run is " + shard_text(size);
  }
  if (!options_.shard.holds(record.number)) return "is not in " + shard_text(size);
  if (!plays(record.number)) {
    return "is beyond --games " + std::to_string(size.games) + " of this run";
  }
  return "";
}

// Reads the games an earlier run recorded (with --resume), with the checks a merge makes and this
// run's own, and opens the record for appending.
bool Match::open_record(std::string* error) {
  if (options_.record.empty()) return true;
  // Locked before it is read: what another run would append meanwhile would be lost.
  std::string unlocked;
  if (!writer_.open(options_.record, &unlocked, error)) return false;
  if (!unlocked.empty()) report_->warning(unlocked);
  MatchRecords records(key_);
  std::vector<std::string> warnings;
  long keep = 0;
  const MatchRecords::Check in_run = [this](const GameRecord& record) { return foreign(record); };
  if (!records.read(options_.record, &warnings, error, &keep, in_run)) return false;
  if (!options_.resume && (keep > 0 || !warnings.empty())) {
    *error = options_.record + " already holds games: add --resume to continue that match";
    return false;
  }
  for (const std::string& warning : warnings) report_->warning(warning);
  for (const auto& [number, record] : records.games()) {
    standings_.add(record);
    files_->add(record, standings_);
  }
  resumed_ = standings_.games();
  return writer_.keep(keep, error);
}

bool Match::decided() const {
  return options_.sprt && sprt(standings_.pairing(0).pairs(), options_.sprt_settings).verdict !=
                              SprtVerdict::kContinue;
}

// One slot's loop: it plays the next game no slot has taken until none is left or all stop.
void Match::work(Slot* slot) {
  bool first = true;
  for (long game = 0; take_game(&game); first = false) {
    std::string error;
    bool started = true;
    const Seating seating = schedule_.seating(game);
    for (const int engine : {seating.black, seating.white}) {
      Engine& player = *slot->engines[static_cast<std::size_t>(engine)];
      player.set_game(game);
      if (started && !player.running()) started = player.start(&error);
    }
    if (!started) {
      halt(error);
      break;
    }
    if (!play(slot, game, first)) break;
  }
  for (auto& engine : slot->engines) flags_->signal != 0 ? engine->stop() : engine->quit();
}

// The games are handed out in number order; each keeps its own opening and colours.
bool Match::take_game(long* game) {
  const std::lock_guard<std::mutex> lock(mutex_);
  while (!flags_->stop && !decided() && next_game_ < schedule_.last_number(options_.games)) {
    const long number = ++next_game_;
    if (plays(number) && !standings_.has(number)) {
      *game = number;
      return true;
    }
  }
  return false;
}

// Stops every slot because of `error`, which the run ends with.
void Match::halt(const std::string& error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = error;
  flags_->stop = true;
}

// Plays game `game` on the slot's engines, its first when `first`; false when the run was stopped
// during it.
bool Match::play(Slot* slot, long game, bool first) {
  const Seating seating = schedule_.seating(game);
  Seat seats[kEngines];
  const int players[kEngines] = {seating.black, seating.white};
  for (int side = 0; side < kEngines; ++side) {
    const auto engine = static_cast<std::size_t>(players[side]);
    seats[side] = {slot->engines[engine].get(), players[side],
                   entrants_[engine].label,     entrants_[engine].name,
                   entrants_[engine].text,      engine_clock(options_, engine)};
  }
  // Every pairing plays the same openings: the pair's index within its pairing picks it.
  GameSetup setup{game,
                  openings_.opening(pair_index(seating.game)),
                  key_,
                  utc_time(kRecordDateFormat),
                  options_.time_margin,
                  options_.adjudicate_empties};
  const bool single_game = options_.one_game();
  if (single_game) report_->opening(setup.opening);
  const MoveObserver show_move = [this](int ply, int side, int move) {
    report_->move(ply, side, move);
  };
  const GameOutcome outcome =
      play_game(setup, seats, flags_->stop, single_game ? show_move : MoveObserver());
  const auto stop_engines = [slot] {
    for (auto& engine : slot->engines) engine->stop();
  };
  // A batch system that stops a job signals all its processes at once: an engine stopped by such
  // a signal is likely to be followed by the runner's own, and the game is then no result.
  if (outcome.forfeit_stopped_from_outside) wait_for_signal(kOutsideStopWait);
  // A game that ended with the signal is not a result.
  if (outcome.interrupted || flags_->signal != 0) {
    stop_engines();
    return false;
  }
  // An engine that cannot even start its first game would fail every game the same way.
  if (first && !outcome.set_up) {
    const Seat& seat = seats[outcome.record.forfeit_side];
    halt("stopped before the first game: " + outcome.record.reason +
         "\n  likely cause: " + seat.engine->likely_cause());
    stop_engines();
    return false;
  }
  long ticket = 0;
  if (!count(game, seats, outcome, &ticket)) {
    stop_engines();
    return false;
  }
  // Once counted, the game waits for the disk outside the lock, while other slots count theirs.
  std::string reason;
  if (ticket > 0 && !writer_.sync(ticket, &reason)) {
    halt("cannot write game " + std::to_string(game) + " to " + options_.record + ": " + reason);
    stop_engines();
    return false;
  }
  // A faulty engine may be stuck or gone: both start afresh for their next game.
  if (outcome.record.forfeit_side >= 0 || !outcome.after_end.empty()) {
    for (const Seat& seat : seats) seat.engine->stop();
  }
  return true;
}

// Records, counts and reports a finished game, and stops every slot when the sequential test
// decides or an engine has forfeited too many games in a row. False when it had decided already
// (the verdict stands on the games it saw) or when the record cannot be written. The game's line
// is written before it is counted, so a kill never loses a game counted; `ticket` gets what the
// writer needs to sync it to the disk.
bool Match::count(long game, const Seat* seats, const GameOutcome& outcome, long* ticket) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (decided()) return false;
  std::string reason;
  if (!options_.record.empty() && !writer_.write(outcome.record, ticket, &reason)) {
    // A game the record lacks would be played again by --resume: the run stops instead of
    // counting it.
    if (error_.empty()) {
      error_ =
          "cannot write game " + std::to_string(game) + " to " + options_.record + ": " + reason;
    }
    flags_->stop = true;
    return false;
  }
  standings_.add(outcome.record);
  report_->game(game, seats, outcome, standings_, total_);
  files_->add(outcome.record, standings_);
  if (decided()) flags_->stop = true;
  count_forfeits(seats, outcome.record);
  return true;
}

// Stops the run once an engine has forfeited --max-forfeits games in a row.
void Match::count_forfeits(const Seat* seats, const GameRecord& record) {
  for (int side = 0; side < kEngines; ++side) {
    const auto engine = static_cast<std::size_t>(seats[side].number);
    // A loss on time is a result, not a fault: a slow engine is not a broken one.
    const bool faulted = side == record.forfeit_side && !record.time_loss;
    forfeits_in_a_row_[engine] = faulted ? forfeits_in_a_row_[engine] + 1 : 0;
    if (options_.max_forfeits > 0 && forfeits_in_a_row_[engine] == options_.max_forfeits &&
        error_.empty()) {
      error_ = "engine " + seats[side].label + " (" + seats[side].command + ") forfeited " +
               std::to_string(options_.max_forfeits) +
               " games in a row, so the run stops (--max-forfeits " +
               std::to_string(options_.max_forfeits) + "); the last: " + record.reason;
      flags_->stop = true;
    }
  }
}
