#include "run_options.h"

#include <unistd.h>

std::string default_engine() {
  char path[4096];
  const auto length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "build/vesk";
  path[length] = '\0';
  const std::string self = path;
  return self.substr(0, self.rfind('/') + 1) + "vesk";
}

const TimeControl& engine_clock(const Options& options, std::size_t engine) {
  const std::optional<TimeControl>& own = options.engines[engine].time_control;
  return own ? *own : options.time_control;
}

bool on_clock(const Options& options) {
  for (std::size_t engine = 0; engine < options.engines.size(); ++engine) {
    if (engine_clock(options, engine).kind != TimeControl::Kind::kNone) return true;
  }
  return false;
}
