/*
 * Splits an engine's command into a protocol and an argument list, and builds the Engine that
 * speaks that protocol.
 */
#include <sstream>

#include "engine.h"
#include "gtp_engine.h"
#include "numbered_engine.h"

const ProtocolName kProtocols[2] = {
    {Protocol::kNumbered, "numbered", ""},
    {Protocol::kGtp, "gtp", "gtp:"},
};

void split_engine_command(const std::string& command, Protocol* protocol,
                          std::vector<std::string>* argv) {
  std::string rest = command;
  *protocol = Protocol::kNumbered;
  for (const ProtocolName& known : kProtocols) {
    const std::string prefix = known.prefix;
    // An empty prefix would match every command, so such an entry is passed over and the default
    // set above holds.
    if (!prefix.empty() && command.rfind(prefix, 0) == 0) {
      *protocol = known.protocol;
      rest = command.substr(prefix.size());
    }
  }
  // Splits at whitespace with no quoting, so an argument cannot contain a space.
  std::istringstream words(rest);
  argv->clear();
  for (std::string word; words >> word;) argv->push_back(word);
}

std::unique_ptr<Engine> make_engine(Protocol protocol, EngineSettings settings) {
  if (protocol == Protocol::kGtp) return std::make_unique<GtpEngine>(std::move(settings));
  return std::make_unique<NumberedEngine>(std::move(settings));
}
