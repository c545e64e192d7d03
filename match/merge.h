// The games of one match read back from records: the record a run resumes, or the records of
// shards and resumed runs put together. Every game is checked as it is read.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "standings.h"
#include "time_use.h"

class MatchRecords {
 public:
  // The games must belong to the match `key`; with no key given, to the match of the first game
  // read.
  explicit MatchRecords(std::string key = "") : key_(std::move(key)) {}

  // Says why a game may not be counted, or nothing when it may.
  using Check = std::function<std::string(const GameRecord&)>;

  // Counts the games of the file `path`. False with a message naming the file and the game when
  // the file cannot be read, a game belongs to another match, appears twice or fails `check`. A
  // last line cut short is dropped with a warning (added to `warnings`); `complete_bytes`, when
  // given, gets the length of the file's whole lines.
  bool read(const std::string& path, std::vector<std::string>* warnings, std::string* error,
            long* complete_bytes = nullptr, const Check& check = Check());

  const Standings& standings() const { return standings_; }
  const TimeUse& time_use() const { return time_use_; }
  const std::string& key() const { return key_; }

 private:
  std::string key_;
  std::string key_origin_;  // the file whose first game set the key, or empty when it was given
  std::map<long, std::string> file_of_game_;
  Standings standings_;
  TimeUse time_use_;
};

// Counts the games of every file in `paths` as one match.
bool merge_records(const std::vector<std::string>& paths, MatchRecords* records,
                   std::vector<std::string>* warnings, std::string* error);
