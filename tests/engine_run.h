// Runs the real engine on a whole input and captures both output streams byte for byte.
#pragma once

#include <string>

struct EngineRun {
  std::string out;
  std::string err;
  int         exit_status = -1;  // -1 when the engine did not exit normally
};

EngineRun run_engine(const std::string& input);
