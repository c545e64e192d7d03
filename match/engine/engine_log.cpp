/*
 * Appends time-stamped lines to one log file, kept open from the first successful open until the
 * destructor closes it. While no file is open, write returns at once, so callers need not ask
 * whether a log was wanted.
 */
#include "engine_log.h"

#include <chrono>
#include <ctime>

#include "printable.h"

namespace {

constexpr int kMillisecondsPerSecond = 1000;

// "2026-12-15T13:45:01.234Z".
std::string utc_time_stamp() {
  const auto now = std::chrono::system_clock::now();
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
      kMillisecondsPerSecond;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
  // The padding keeps leading zeros: 7 ms past the second gives ".007Z".
  std::snprintf(text + length, sizeof text - length, ".%03dZ", static_cast<int>(milliseconds));
  return text;
}

}  // namespace

EngineLog::~EngineLog() {
  if (file_ != nullptr) std::fclose(file_);
}

bool EngineLog::open(const std::string& path, std::string* error) {
  // A second call keeps the file already open, so an engine started again goes on in the same log.
  if (path.empty() || file_ != nullptr) return true;
  // Close-on-exec: the engines started later must not inherit the log.
  file_ = std::fopen(path.c_str(), "ae");
  if (file_ != nullptr) return true;
  *error = "cannot open '" + printable(path) + "'";
  return false;
}

void EngineLog::write(char direction, const std::string& line) {
  if (file_ == nullptr) return;
  // Read once, so that the test and the text agree even if set_game runs in between.
  const long number = game_;
  const std::string game = number > 0 ? " game " + std::to_string(number) : "";
  std::fprintf(file_, "%s%s %c %s\n", utc_time_stamp().c_str(), game.c_str(), direction,
               printable(line).c_str());
  std::fflush(file_);
}
