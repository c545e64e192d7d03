// The runner's log of one engine: every line it sent to the engine and received from it, or the
// lines the engine wrote on its standard error. Each line carries the time (UTC, to the
// millisecond) and the game it belongs to, and its control bytes are escaped.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

class EngineLog {
 public:
  EngineLog() = default;
  EngineLog(const EngineLog&) = delete;
  EngineLog& operator=(const EngineLog&) = delete;
  ~EngineLog();

  // Opens `path` for appending, once; an empty path keeps no log. False with a message when the
  // file cannot be opened.
  bool open(const std::string& path, std::string* error);

  // The game that the lines written from now on belong to (0: none yet). It may change while
  // another thread writes: a log of standard error is written by the thread that reads it.
  void set_game(long game) { game_ = game; }

  // Appends "TIME game N D line": '>' for a line sent, '<' for one received, '#' for an event,
  // '|' for a line of standard error. Flushed at once, so that the log shows what an engine saw
  // before it died.
  void write(char direction, const std::string& line);

 private:
  std::FILE* file_ = nullptr;
  std::atomic<long> game_ = 0;
};
