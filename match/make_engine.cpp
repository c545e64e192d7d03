#include <sstream>

#include "engine.h"
#include "numbered_engine.h"

namespace {

// An engine command line split at spaces and tabs; no shell is involved.
std::vector<std::string> split_command(const std::string& command) {
  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string word; words >> word;) argv.push_back(word);
  return argv;
}

}  // namespace

std::unique_ptr<Engine> make_engine(const std::string& command, EngineSettings settings) {
  settings.argv = split_command(command);
  return std::make_unique<NumberedEngine>(std::move(settings));
}
