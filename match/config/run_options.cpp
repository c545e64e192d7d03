/*
 * Settles what a run uses where several settings or the system decide: each engine's clock, the
 * ratings' anchor, the openings and the default engine's path.
 */
#include "run_options.h"

#include <unistd.h>

#include <algorithm>

std::string default_engine() {
  char path[4096];
  // readlink() writes no terminator, so one byte is kept back for it.
  const auto length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "build/vesk";
  path[length] = '\0';
  const std::string self = path;
  // Keeps the directory with its slash: /opt/bin/vesk-match gives /opt/bin/vesk.
  return self.substr(0, self.rfind('/') + 1) + "vesk";
}

// The reference points into `options`, which must outlive it.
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

bool anchor_engine(const Options& options, const std::vector<std::string>& names, int* engine) {
  *engine = kPoolMean;
  if (options.anchor.empty()) return true;
  const auto named = std::find(names.begin(), names.end(), options.anchor);
  if (named == names.end()) return false;
  *engine = static_cast<int>(named - names.begin());
  return true;
}

bool run_openings(const Options& options, OpeningSource* openings, std::string* error) {
  // A single game skips even a named file unless openings_given is set.
  if (options.openings_file == "none" || (options.games == 1 && !options.openings_given)) {
    *openings = OpeningSource::none();
    return true;
  }
  if (options.openings_file.empty()) {
    *openings = OpeningSource::random(options.random_plies, options.seed);
    return true;
  }
  // The default start of 1 is passed as 0.
  return OpeningSource::from_file(options.openings_file, options.start - 1, openings, error);
}
