// The runner of a match: it hands the games out in number order to game slots (each a pair of
// engine processes on a thread of its own), collects the results, writes the record and stops
// every slot when the run must end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine.h"
#include "openings.h"
#include "record.h"
#include "referee.h"
#include "run_events.h"
#include "run_options.h"
#include "schedule.h"
#include "tournament_standings.h"

// Why a run stops early, set from signal handlers and from the slots.
struct StopFlags {
  // Every game must stop: a signal came, the sequential test decided, or an engine could not
  // start. Games in progress end as interrupted and are not counted.
  std::atomic<bool> stop{false};
  // Set by a signal alone: engines are then not waited for, even mid-answer.
  std::atomic<bool> signalled{false};
  std::atomic<int> signal{0};
};

class Match {
 public:
  Match(const Options& options, OpeningSource openings, MatchView* report, ResultsSink* files,
        StopFlags* flags);

  // Plays the match and prints its summary; returns the exit status.
  int run();

 private:
  // The engines of one game slot. A slot plays whole games one after another on its own pair, so
  // games in different slots share nothing but the results and the record.
  struct Slot {
    std::vector<std::unique_ptr<Engine>> engines;  // one per engine of the run, started as needed
  };

  void make_slots(long count);
  EngineSettings engine_settings(int engine, std::size_t slot) const;
  bool name_engines(std::string* error);
  bool plays(long game) const;
  bool make_log_dir(std::string* error) const;
  std::string foreign(const GameRecord& record) const;
  bool open_record(std::string* error);
  bool decided() const;
  void work(Slot* slot);
  bool take_game(long* game);
  // Waits up to `most` for a signal to the runner.
  void wait_for_signal(std::chrono::milliseconds most) const;
  void halt(const std::string& error);
  bool play(Slot* slot, long game, bool first);
  bool count(long game, const Seat* seats, const GameOutcome& outcome, long* ticket);
  void count_forfeits(const Seat* seats, const GameRecord& record);

  const Options& options_;
  OpeningSource openings_;
  MatchView* report_;
  ResultsSink* files_;
  StopFlags* flags_;
  Schedule schedule_;
  std::vector<Entrant> entrants_;
  std::string key_;
  std::vector<Slot> slots_;
  std::vector<std::vector<int>> processors_;  // each slot's, with --affinity
  // Guards everything below that games share: the results, the reports and the next game.
  std::mutex mutex_;
  TournamentStandings standings_;
  RecordWriter writer_;
  long next_game_ = 0;
  long total_ = 0;
  long resumed_ = 0;
  std::vector<long> forfeits_in_a_row_;  // per engine
  std::string error_;
};
