#include <sstream>

#include "engine.h"
#include "gtp_engine.h"
#include "nboard_engine.h"
#include "numbered_engine.h"

namespace {

// The prefixes of an engine command that name its protocol; without one it is the numbered one.
constexpr const char* kGtpPrefix = "gtp:";
constexpr const char* kNBoardPrefix = "nboard:";

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// An engine command line split at spaces and tabs; no shell is involved.
std::vector<std::string> split_command(const std::string& command) {
  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string word; words >> word;) argv.push_back(word);
  return argv;
}

}  // namespace

std::unique_ptr<Engine> make_engine(const std::string& command, EngineSettings settings) {
  for (const char* prefix : {kGtpPrefix, kNBoardPrefix}) {
    if (!starts_with(command, prefix)) continue;
    settings.argv = split_command(command.substr(std::string(prefix).size()));
    if (prefix == kGtpPrefix) return std::make_unique<GtpEngine>(std::move(settings));
    return std::make_unique<NBoardEngine>(std::move(settings));
  }
  settings.argv = split_command(command);
  return std::make_unique<NumberedEngine>(std::move(settings));
}
