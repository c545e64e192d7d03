// vesk-match: referees games between two engine processes, from openings played in colour-swapped
// pairs, several games at once when asked, keeps a durable game record and sums the match up with
// its statistics; it also sums up a match from the records of its shards. This file only wires
// the parts together: options.*, scheduler.*, report.*, merge.*.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "merge.h"
#include "openings.h"
#include "options.h"
#include "report.h"
#include "scheduler.h"
#include "summary.h"

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

StopFlags g_flags;

void on_signal(int signal) {
  g_flags.signal = signal;
  g_flags.signalled = true;
  g_flags.stop = true;
}

// Sums up the match that the record files hold.
int merge(const Options& options) {
  MatchRecords records;
  std::vector<std::string> warnings;
  std::string error;
  const bool merged = merge_records(options.merge, &records, &warnings, &error);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "vesk-match: %s\n", warning.c_str());
  if (!merged) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }
  std::printf("match: %s\n", records.key().c_str());
  print_results(stdout, records.standings(), options.sprt ? &options.sprt_settings : nullptr);
  print_time_use(stdout, records.time_use());
  std::printf("merged: %s from %s\n",
              count_text(records.standings().games(), "game", "games").c_str(),
              count_text(static_cast<long>(options.merge.size()), "file", "files").c_str());
  return 0;
}

bool make_openings(const Options& options, OpeningSource* openings, std::string* error) {
  if (options.openings_file == "none" || (options.games == 1 && !options.openings_given)) {
    *openings = OpeningSource::none();
    return true;
  }
  if (options.openings_file.empty()) {
    *openings = OpeningSource::random(options.random_plies, options.seed);
    return true;
  }
  return OpeningSource::from_file(options.openings_file, options.start - 1, openings, error);
}

}  // namespace

int main(int argc, char** argv) {
  // An engine that dies mid-write must not take the runner with it.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "--help") {
      print_usage(stdout);
      return 0;
    }
  }
  Options options;
  options.command[0] = options.command[1] = default_engine();
  std::string error;
  if (!parse_options(argc, argv, &options, &error)) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    print_usage(stderr);
    return kExitUsage;
  }
  if (!options.merge.empty()) return merge(options);
  OpeningSource openings;
  if (!make_openings(options, &openings, &error)) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }
  Report report(stdout, options);
  Match match(options, std::move(openings), &report, &g_flags);
  return match.run();
}
