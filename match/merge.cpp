#include "merge.h"

#include <unistd.h>

bool MatchRecords::read(const std::string& path, std::vector<std::string>* warnings,
                        std::string* error, long* complete_bytes, const Check& check) {
  std::vector<GameRecord> records;
  long whole = 0;
  std::string warning;
  if (!read_records(path, &records, &whole, &warning, error)) return false;
  if (complete_bytes != nullptr) *complete_bytes = whole;
  if (!warning.empty()) warnings->push_back(warning);
  for (const GameRecord& record : records) {
    const std::string game = path + ": game " + std::to_string(record.number);
    if (key_.empty()) {
      key_ = record.match_key;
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
    const auto [where, added] = file_of_game_.emplace(record.number, path);
    if (!added || !standings_.add(record)) {
      *error = "game " + std::to_string(record.number) + " appears twice: in " + where->second +
               " and " + path;
      return false;
    }
    time_use_.add(record);
  }
  return true;
}

bool merge_records(const std::vector<std::string>& paths, MatchRecords* records,
                   std::vector<std::string>* warnings, std::string* error) {
  for (const std::string& path : paths) {
    if (access(path.c_str(), R_OK) != 0) {
      *error = "cannot read '" + path + "'";
      return false;
    }
    if (!records->read(path, warnings, error)) return false;
  }
  return true;
}
