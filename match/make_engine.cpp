#include <sstream>

#include "engine.h"
#include "gtp_engine.h"
#include "numbered_engine.h"

namespace {

// The prefix of an engine command that asks for GTP.
constexpr const char* kGtpPrefix = "gtp:";

// An engine command line split at spaces and tabs; no shell is involved.
std::vector<std::string> split_command(const std::string& command) {
  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string word; words >> word;) argv.push_back(word);
  return argv;
}

}  // namespace

std::unique_ptr<Engine> make_engine(const std::string& command, EngineSettings settings) {
  const bool gtp = command.rfind(kGtpPrefix, 0) == 0;
  settings.argv = split_command(gtp ? command.substr(std::string(kGtpPrefix).size()) : command);
  if (gtp) return std::make_unique<GtpEngine>(std::move(settings));
  return std::make_unique<NumberedEngine>(std::move(settings));
}
