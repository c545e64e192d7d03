// One engine of a run as the command line gives it: either a command as one text (--black,
// --white) or the key=value words of --engine, with its name, protocol, place and limits.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "time_control.h"

struct EngineConfig {
  // Given with name=, made printable; or empty: the engine's own answer then names it.
  std::string name;
  Protocol protocol = Protocol::kNumbered;
  std::vector<std::string> argv;            // cmd= and every arg=, passed as they are
  std::string directory;                    // dir=
  std::vector<std::string> environment;     // env=NAME=VALUE, in order
  std::optional<TimeControl> time_control;  // tc=: the engine's own clock
  // option.NAME=VALUE, in order: set on a UGI engine before its first game.
  std::vector<std::pair<std::string, std::string>> options;
  double timeout = 0;  // timeout=, seconds per answer; 0 for the run's --timeout
  // The command as --black or --white gave it, or empty for an --engine.
  std::string command_text;
};

// The key of option.NAME=VALUE, before the option's name.
constexpr const char* kOptionKey = "option.";

// The longest wait for an answer that --timeout and timeout= take: a week.
constexpr double kMaxTimeout = 7 * 24 * 3600;

// An engine given as one command text, as --black and --white give it.
EngineConfig engine_from_command(const std::string& command);

// The engine as one line: the command text it was given as, or its key=value words with values
// quoted as a shell would need them, made printable. Tells engines apart in records and shows them
// in summaries.
std::string engine_text(const EngineConfig& config);
