/*
 * Puts the games of one match back together from record files, using the match key to decide what
 * belongs. The key comes with the constructor or from the first game read; take_key() turns it
 * into a schedule with empty standings, and read() then holds later games against it and counts
 * those that pass. entrants() takes the engines' names from the games kept.
 */
#include "merge.h"

#include <unistd.h>

MatchRecords::MatchRecords(const std::string& key) {
  std::string unused;
  if (!key.empty()) take_key(key, "", &unused);
}

// Replaces the standings with empty ones for the key's schedule, so it must run before a game is
// counted. A refused key leaves key_ and standings_ as they were.
bool MatchRecords::take_key(const std::string& key, const std::string& path, std::string* error) {
  Schedule schedule;
  if (!schedule_of_key(key, &schedule, &named_)) {
    *error = path + ": the records are of no run this runner knows (" + key + ")";
    return false;
  }
  key_ = key;
  standings_ = TournamentStandings(schedule);
  return true;
}

bool MatchRecords::read(const std::string& path, std::vector<std::string>* warnings,
                        std::string* error, long* complete_bytes, const Check& check) {
  std::vector<GameRecord> records;
  long whole = 0;
  std::string warning;
  if (!read_records(path, &records, &whole, &warning, error)) return false;
  // Set before the games are checked, so the caller has the length even when a game is then
  // refused.
  if (complete_bytes != nullptr) *complete_bytes = whole;
  if (!warning.empty()) warnings->push_back(warning);
  for (const GameRecord& record : records) {
    const std::string game = path + ": game " + std::to_string(record.number);
    if (key_.empty()) {
      if (!take_key(record.match_key, path, error)) return false;
      key_origin_ = path;
    }
    if (record.match_key != key_) {
      *error = game + " belongs to another match (" + record.match_key + ")";
      if (!key_origin_.empty()) *error += " than " + key_origin_ + " (" + key_ + ")";
      return false;
    }
    const std::string refusal = check ? check(record) : "";
    if (!refusal.empty()) {
      *error = game + " " + refusal;
      return false;
    }
    // emplace() keeps an entry that is already there: if game 7 came from an earlier file, `added`
    // is false, `where` still names that file, and the game is not offered to the standings.
    const auto [where, added] = file_of_game_.emplace(record.number, path);
    if (!added || !standings_.add(record)) {
      *error = "game " + std::to_string(record.number) + " appears twice: in " + where->second +
               " and " + path;
      return false;
    }
    games_.emplace(record.number, record);
  }
  return true;
}

std::vector<Entrant> MatchRecords::entrants() const {
  const Schedule& schedule = standings_.schedule();
  std::vector<Entrant> entrants(static_cast<std::size_t>(schedule.engines()));
  for (std::size_t k = 0; k < entrants.size(); ++k) {
    // Stands for an engine that no game has seated yet: index 0 becomes "engine 1".
    entrants[k].name = "engine " + std::to_string(k + 1);
  }
  std::vector<bool> named(entrants.size(), false);
  for (const auto& [number, game] : games_) {
    const Seating seating = schedule.seating(number);
    for (const auto& [engine, name] :
         {std::pair{seating.black, game.black_name}, std::pair{seating.white, game.white_name}}) {
      const auto at = static_cast<std::size_t>(engine);
      // The first game visited names the engine; a different name in a later one is ignored.
      if (!named[at]) entrants[at].name = name;
      named[at] = true;
    }
  }
  const std::vector<std::string> texts = key_engine_texts(key_, schedule.engines(), named_);
  for (std::size_t k = 0; k < entrants.size(); ++k) {
    entrants[k].label = named_ ? entrants[k].name : std::string(1, static_cast<char>('A' + k));
    entrants[k].text = texts[k];
  }
  return entrants;
}

bool merge_records(const std::vector<std::string>& paths, MatchRecords* records,
                   std::vector<std::string>* warnings, std::string* error) {
  // Stops at the first file that fails; games counted before that stay in `records`.
  for (const std::string& path : paths) {
    if (access(path.c_str(), R_OK) != 0) {
      *error = "cannot read '" + path + "'";
      return false;
    }
    if (!records->read(path, warnings, error)) return false;
  }
  return true;
}
