/*
 * Appends tagged lines to a file; until open() is given a path, write() does nothing, so callers
 * need not check whether a log is kept.
 */
#include "command_log.h"

CommandLog::~CommandLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool CommandLog::open(const std::string& path, std::string* error) {
  // Once a file is open, a later path is ignored.
  if (path.empty() || file_ != nullptr) return true;
  // Close-on-exec: the engines started later must not inherit the log.
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ != nullptr) return true;
  *error = "cannot open '" + path + "'";
  return false;
}

void CommandLog::write(char direction, const std::string& line) {
  if (file_ == nullptr) return;
  std::fprintf(file_, "%c %s\n", direction, line.c_str());
  std::fflush(file_);
}
