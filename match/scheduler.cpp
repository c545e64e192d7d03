#include "scheduler.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "merge.h"
#include "statistics.h"

namespace {

constexpr int kExitError = 1;
constexpr int kSignalExitBase = 128;
constexpr mode_t kLogDirMode = 0755;

std::string utc_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y.%m.%d_%H:%M:%S", &parts);
  return text;
}

}  // namespace

Match::Match(const Options& options, OpeningSource openings, Report* report, StopFlags* flags)
    : options_(options), openings_(std::move(openings)), report_(report), flags_(flags) {
  key_ = "A " + options.command[0] + " | B " + options.command[1] + " | openings " +
         openings_.description();
  // Games on another clock are another match; a match without one keeps the key it always had.
  const std::string clocks[kEngines] = {time_control_text(options.time_control[0]),
                                        time_control_text(options.time_control[1])};
  if (clocks[0] == clocks[1] && !clocks[0].empty()) key_ += " | clock " + clocks[0];
  if (clocks[0] != clocks[1]) key_ += " | clock A " + clocks[0] + ", B " + clocks[1];
}

int Match::run() {
  report_->engines();
  std::string error;
  if (!open_record(&error) || !make_log_dir(&error)) {
    report_->error(error);
    return kExitError;
  }
  long to_play = 0;
  for (long game = 1; game <= options_.games; ++game) {
    if (options_.shard.holds(game) && !standings_.has(game)) ++to_play;
  }
  total_ = standings_.games() + to_play;
  make_slots(std::max(1L, std::min(options_.concurrency, to_play)));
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
  // A run stopped by an error shows what it played before it, then why it stopped.
  if (!error_.empty() && figures.played == 0) {
    report_->error(error_);
    return kExitError;
  }
  for (const Slot& slot : slots_) {
    for (const auto& engine : slot.engines) figures.commands += engine->commands();
  }
  figures.slots = slots_.size();
  figures.signal = flags_->signal;
  report_->summary(standings_, time_use_, openings_, figures);
  if (!error_.empty()) {
    report_->error(error_);
    return kExitError;
  }
  return figures.signal != 0 ? kSignalExitBase + figures.signal : 0;
}

void Match::make_slots(long count) {
  slots_.resize(static_cast<std::size_t>(count));
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    for (int engine = 0; engine < kEngines; ++engine) {
      slots_[slot].engines[engine] =
          make_engine(options_.command[engine], engine_settings(engine, slot));
    }
  }
}

EngineSettings Match::engine_settings(int engine, std::size_t slot) const {
  EngineSettings settings;
  settings.timeout = options_.timeout;
  settings.interrupt = &flags_->signalled;
  if (!options_.engine_log.empty()) {
    const std::string label(1, static_cast<char>('A' + engine));
    std::string base = options_.engine_log + "/engine-" + label;
    // Engines playing at the same time never share a log file.
    if (slots_.size() > 1) base.append("-").append(std::to_string(slot + 1));
    settings.error_log = base + ".stderr";
    settings.command_log = base + ".commands";
  }
  return settings;
}

bool Match::make_log_dir(std::string* error) const {
  if (options_.engine_log.empty() || mkdir(options_.engine_log.c_str(), kLogDirMode) == 0 ||
      errno == EEXIST) {
    return true;
  }
  *error = "cannot create '" + options_.engine_log + "'";
  return false;
}

// Reads the games an earlier run recorded (with --resume), with the checks a merge makes and the
// shard's own, and opens the record for appending.
bool Match::open_record(std::string* error) {
  if (options_.record.empty()) return true;
  MatchRecords records(key_);
  std::vector<std::string> warnings;
  long keep = 0;
  const Shard& shard = options_.shard;
  const MatchRecords::Check in_shard = [&shard](const GameRecord& record) {
    return shard.holds(record.number) ? std::string()
                                      : "is not in shard " + std::to_string(shard.index) + "/" +
                                            std::to_string(shard.count);
  };
  if (!records.read(options_.record, &warnings, error, &keep, in_shard)) return false;
  if (!options_.resume && (keep > 0 || !warnings.empty())) {
    *error = options_.record + " already holds games: add --resume to continue that match";
    return false;
  }
  for (const std::string& warning : warnings) report_->warning(warning);
  standings_ = records.standings();
  time_use_ = records.time_use();
  resumed_ = standings_.games();
  report_->resumed(resumed_);
  return writer_.open(options_.record, keep, error);
}

bool Match::decided() const {
  return options_.sprt &&
         sprt(standings_.pairs(), options_.sprt_settings).verdict != SprtVerdict::kContinue;
}

// One slot's loop: it plays the next game no slot has taken until none is left or all stop.
void Match::work(Slot* slot) {
  bool first = true;
  for (long game = 0; take_game(&game); first = false) {
    std::string error;
    bool started = true;
    for (auto& engine : slot->engines) {
      engine->set_game(game);
      if (started && !engine->running()) started = engine->start(&error);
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
  while (!flags_->stop && !decided() && next_game_ < options_.games) {
    const long number = ++next_game_;
    if (options_.shard.holds(number) && !standings_.has(number)) {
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
  const int a_side = a_plays_black(game) ? 0 : 1;
  Seat seats[kEngines];
  for (int side = 0; side < kEngines; ++side) {
    const int engine = side == a_side ? 0 : 1;
    seats[side] = {slot->engines[engine].get(), static_cast<char>('A' + engine),
                   options_.command[engine], options_.time_control[engine]};
  }
  GameSetup setup{game, openings_.opening(pair_index(game)), key_, utc_now(), options_.time_margin};
  const bool single_game = options_.games == 1;
  if (single_game) report_->opening(setup.opening);
  const MoveObserver show_move = [this](int ply, int side, int move) {
    report_->move(ply, side, move);
  };
  const GameOutcome outcome =
      play_game(setup, seats, flags_->stop, single_game ? show_move : MoveObserver());
  const auto stop_engines = [slot] {
    for (auto& engine : slot->engines) engine->stop();
  };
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
  if (ticket > 0 && !writer_.sync(ticket)) {
    halt("cannot write game " + std::to_string(game) + " to " + options_.record);
    stop_engines();
    return false;
  }
  // A faulty engine may be stuck or gone: both start afresh for the next game.
  if (outcome.record.forfeit_side >= 0 || !outcome.after_end.empty()) stop_engines();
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
  if (!options_.record.empty() && !writer_.write(outcome.record, ticket)) {
    // A game the record lacks would be played again by --resume: the run stops instead of
    // counting it.
    if (error_.empty()) {
      error_ = "cannot write game " + std::to_string(game) + " to " + options_.record;
    }
    flags_->stop = true;
    return false;
  }
  standings_.add(outcome.record);
  time_use_.add(outcome.record);
  report_->game(game, seats, outcome, standings_, total_);
  if (decided()) flags_->stop = true;
  count_forfeits(seats, outcome.record);
  return true;
}

// Stops the run once an engine has forfeited --max-forfeits games in a row.
void Match::count_forfeits(const Seat* seats, const GameRecord& record) {
  for (int side = 0; side < kEngines; ++side) {
    const int engine = seats[side].label - 'A';
    // A loss on time is a result, not a fault: a slow engine is not a broken one.
    const bool faulted = side == record.forfeit_side && !record.time_loss;
    forfeits_in_a_row_[engine] = faulted ? forfeits_in_a_row_[engine] + 1 : 0;
    if (options_.max_forfeits > 0 && forfeits_in_a_row_[engine] == options_.max_forfeits &&
        error_.empty()) {
      error_ = "engine " + std::string(1, seats[side].label) + " (" + seats[side].command +
               ") forfeited " + std::to_string(options_.max_forfeits) +
               " games in a row, so the run stops (--max-forfeits " +
               std::to_string(options_.max_forfeits) + "); the last: " + record.reason;
      flags_->stop = true;
    }
  }
}
