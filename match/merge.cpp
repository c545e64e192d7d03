#include "merge.h"

#include <unistd.h>

#include <map>

bool merge_records(const std::vector<std::string>& paths, Standings* standings,
                   std::string* match_key, std::vector<std::string>* warnings, std::string* error) {
  std::map<long, std::string> file_of_game;
  match_key->clear();
  for (const std::string& path : paths) {
    if (access(path.c_str(), R_OK) != 0) {
      *error = "cannot read '" + path + "'";
      return false;
    }
    std::vector<GameRecord> records;
    long complete_bytes = 0;
    std::string warning;
    if (!read_records(path, &records, &complete_bytes, &warning, error)) return false;
    if (!warning.empty()) warnings->push_back(warning);
    for (const GameRecord& record : records) {
      const std::string game = "game " + std::to_string(record.number);
      if (file_of_game.empty()) *match_key = record.match_key;
      if (record.match_key != *match_key) {
        *error = path + ": " + game + " belongs to another match (" + record.match_key + ") than " +
                 file_of_game.begin()->second + " (" + *match_key + ")";
        return false;
      }
      const auto [where, added] = file_of_game.emplace(record.number, path);
      if (!added || !standings->add(record)) {
        *error = game + " appears twice: in " + where->second + " and " + path;
        return false;
      }
    }
  }
  return true;
}
