// The runner's log of every line it sent to one engine and received from it.
#pragma once

#include <cstdio>
#include <string>

class CommandLog {
 public:
  CommandLog() = default;
  CommandLog(const CommandLog&) = delete;
  CommandLog& operator=(const CommandLog&) = delete;
  ~CommandLog();

  // Opens `path` for appending, once; an empty path keeps no log. False with a message when the
  // file cannot be opened.
  bool open(const std::string& path, std::string* error);

  // Appends "D line": '>' for a line sent, '<' for one received, '#' for an event. Flushed at
  // once, so that the log shows what an engine saw before it died.
  void write(char direction, const std::string& line);

 private:
  std::FILE* file_ = nullptr;
};
