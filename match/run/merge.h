// The games of one run read back from records: the record a run resumes, or the records of
// shards and resumed runs put together. Every game is checked as it is read.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "openings.h"
#include "schedule.h"
#include "tournament_standings.h"

class MatchRecords {
 public:
  // The games must belong to the run `key` (its size aside); with no key given, to the run of the
  // first game read, whose key gives the schedule.
  explicit MatchRecords(const std::string& key = "");

  // Says why a game may not be counted, or nothing when it may.
  using Check = std::function<std::string(const GameRecord&)>;

  // Counts the games of the file `path`. False with a message naming the file and the game when
  // the file cannot be read, a game belongs to another run, lies outside the games or the shard
  // its key plans, appears twice or fails `check`. A last line cut short is dropped with a
  // warning (added to `warnings`); `complete_bytes`, when given, gets the length of the file's
  // whole lines.
  bool read(const std::string& path, std::vector<std::string>* warnings, std::string* error,
            long* complete_bytes = nullptr, const Check& check = Check());

  const TournamentStandings& standings() const { return standings_; }
  // The run's key without its size.
  const std::string& key() const { return key_; }
  // The games per pairing that the records plan (the most any game's key gives, as a resumed run
  // may have planned more than its first games), or 0 when no key says.
  long planned_games() const { return planned_games_; }
  // The games of the whole run as planned, or 0 when not known.
  long planned_total() const;
  // What the run lacks of its planned games, with the shards they belong to when the records
  // are of shards ("34 games in 17 pairs: shard 2/3 (all its 34 games)"); empty when nothing is
  // missing or the size is not known.
  std::string missing() const;
  // Whether the run's engines were given with --engine (they go by their names then).
  bool named() const { return named_; }
  // The games read, by number.
  const std::map<long, GameRecord>& games() const { return games_; }
  // The engines as the games name them: an engine's name is the one its games give it, or
  // "engine N" when no game read has it.
  std::vector<Entrant> entrants() const;
  // The opening with an index within a pairing as merged records give it: made again from the
  // records' description of their openings where it can be, else the moves that all its games
  // share from their start, which are the opening's moves or more.
  Opening opening(long index) const;

 private:
  bool take_key(const std::string& key, const std::string& path, std::string* error);
  // Says why the game lies outside the games or the shard its key plans, or nothing.
  std::string outside(const GameRecord& record, const KeySize& size) const;
  // Whether game `number` is one of the planned games.
  bool planned(long number) const;

  std::string key_;
  std::string key_origin_;  // the file whose first game set the key, or empty when it was given
  bool named_ = false;
  long planned_games_ = 0;
  // The shard counts that the games' keys give; the missing games go by shard when all agree.
  std::set<long> shard_counts_;
  std::map<long, std::string> file_of_game_;
  std::map<long, GameRecord> games_;
  TournamentStandings standings_;
};

// Counts the games of every file in `paths` as one run; a file without a game is refused. A file
// that a run is still writing is read as far as it has come, with a warning.
bool merge_records(const std::vector<std::string>& paths, MatchRecords* records,
                   std::vector<std::string>* warnings, std::string* error);
