/*
 * Splits an engine's command text into a protocol and its arguments, and builds the class that
 * speaks that protocol. The switch in make_engine has to keep up with the protocol table, since a
 * protocol without its own case becomes a NumberedEngine.
 */
#include <sstream>

#include "engine.h"
#include "gtp_engine.h"
#include "nboard_engine.h"
#include "notation.h"
#include "numbered_engine.h"
#include "ugi_engine.h"

const ProtocolName kProtocols[kProtocolCount] = {
    {Protocol::kNumbered, "numbered", ""},
    {Protocol::kGtp, "gtp", "gtp:"},
    {Protocol::kNBoard, "nboard", "nboard:"},
    {Protocol::kUgi, "ugi", "ugi:"},
};

void split_engine_command(const std::string& command, Protocol* protocol,
                          std::vector<std::string>* argv) {
  std::string rest = command;
  *protocol = Protocol::kNumbered;
  for (const ProtocolName& known : kProtocols) {
    const std::string prefix = known.prefix;
    // An empty prefix would match any command, so it is skipped and numbered stays the default.
    // "gtp:prog -l 5" gives kGtp and the words "prog", "-l" and "5".
    if (!prefix.empty() && command.rfind(prefix, 0) == 0) {
      *protocol = known.protocol;
      rest = command.substr(prefix.size());
    }
  }
  // Splits at white space alone: quotes are not understood, so an argument cannot hold a space.
  std::istringstream words(rest);
  argv->clear();
  for (std::string word; words >> word;) argv->push_back(word);
}

bool Engine::new_game_from(const Othello& start, Failure* failure) {
  if (start.black == kStartBlack && start.white == kStartWhite && start.ply_count == kBlackSide) {
    return new_game(failure);
  }
  failure->problem = "its protocol has no words for a position: it plays from the start only";
  return false;
}

std::unique_ptr<Engine> make_engine(Protocol protocol, EngineSettings settings) {
  switch (protocol) {
    case Protocol::kGtp:
      return std::make_unique<GtpEngine>(std::move(settings));
    case Protocol::kNBoard:
      return std::make_unique<NBoardEngine>(std::move(settings));
    case Protocol::kUgi:
      return std::make_unique<UgiEngine>(std::move(settings));
    case Protocol::kNumbered:
      break;
  }
  return std::make_unique<NumberedEngine>(std::move(settings));
}
