// vesk-match: referees games between two engine processes, from openings played in colour-swapped
// pairs, several games at once when asked, keeps a durable game record and sums the match up with
// its statistics; it also sums up a match from the records of its shards. This file only wires
// the rooms together: the command line (cli), the match runner and the merge (run), and what
// a run shows and writes (output).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "command_line.h"
#include "file_writer.h"
#include "match_runner.h"
#include "merge.h"
#include "openings.h"
#include "options.h"
#include "rating_list.h"
#include "rating_list_report.h"
#include "results_files.h"
#include "standard_output.h"
#include "summary.h"
#include "terminal_report.h"
#include "tournament_summary.h"

namespace {

constexpr const char* kProgram = "vesk-match";
constexpr int kExitError = io::kExitFailure;

StopFlags g_flags;

void on_signal(int signal) {
  g_flags.signal = signal;
  g_flags.signalled = true;
  g_flags.stop = true;
}

// What the results files say about the run besides its results.
RunInfo run_info(const Options& options, int argc, char** argv, const std::string& openings) {
  RunInfo info;
  info.games_per_pairing = options.games;
  info.openings = openings;
  info.sprt = options.sprt;
  info.sprt_settings = options.sprt_settings;
  info.command_line.assign(argv, argv + argc);
  info.adjudicate_empties = options.adjudicate_empties;
  return info;
}

// Sums up the match that the record files hold.
int merge(const Options& options, int argc, char** argv) {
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
  TournamentStandings standings = records.standings();
  const std::vector<Entrant> entrants = records.entrants();
  std::vector<std::string> names;
  for (const Entrant& entrant : entrants) names.push_back(entrant.name);
  int anchor = kPoolMean;
  if (!check_merged_options(options, names, &anchor, &error)) {
    return io::usage_error(kProgram, error);
  }
  standings.set_rating_anchor(anchor);
  std::printf("match: %s\n", records.key().c_str());
  print_run_results(stdout, standings, entrants, options.sprt ? &options.sprt_settings : nullptr,
                    key_adjudication(records.key()));
  std::printf("merged: %s from %s", count_text(standings.games(), "game", "games").c_str(),
              count_text(static_cast<long>(options.merge.size()), "file", "files").c_str());
  if (records.planned_total() > 0) std::printf(", of %ld planned", records.planned_total());
  std::printf("\n");
  const std::string missing = records.missing();
  if (!missing.empty()) std::printf("missing: %s\n", missing.c_str());
  RunInfo info = run_info(options, argc, argv, key_openings(records.key()));
  info.games_per_pairing = records.planned_games();
  info.adjudicate_empties = key_adjudication(records.key());
  ResultsFiles files(options.results, options.report, info,
                     [&records](long index) { return records.opening(index); });
  // The charts follow the games in their order.
  TournamentStandings replay(standings.schedule());
  replay.set_rating_anchor(anchor);
  for (const auto& [number, game] : records.games()) {
    replay.add(game);
    files.add(game, replay);
  }
  files.start(entrants, records.planned_total(), replay);
  if (!files.finish(replay, "", &error)) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }
  return 0;
}

// One rating list from the record files of any runs.
int rate(const Options& options) {
  RatingList list;
  std::vector<std::string> warnings;
  std::string error;
  const bool rated = rate_records(options.ratings, &list, &warnings, &error);
  for (const std::string& warning : warnings)
    std::fprintf(stderr, "vesk-match: %s\n", warning.c_str());
  if (!rated) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }
  print_rating_list(stdout, list);
  for (const auto& [path, text] : {std::pair{options.results, rating_list_json(list) + "\n"},
                                   std::pair{options.report, rating_list_page(list)}}) {
    if (!path.empty() && !io::write_file(path, text, &error)) {
      std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
      return kExitError;
    }
  }
  return 0;
}

// Plays the run, or merges or rates records: the exit status.
int run(const Options& options, int argc, char** argv) {
  if (!options.merge.empty()) return merge(options, argc, argv);
  if (!options.ratings.empty()) return rate(options);
  std::string error;
  OpeningSource openings;
  if (!run_openings(options, &openings, &error)) {
    std::fprintf(stderr, "vesk-match: %s\n", error.c_str());
    return kExitError;
  }
  TerminalReport report(stdout, options);
  const OpeningSource* source = &openings;
  ResultsFiles files(options.results, options.report,
                     run_info(options, argc, argv, openings.description()),
                     [source](long index) { return source->opening(index); });
  Match match(options, openings, &report, &files, &g_flags);
  return match.run();
}

}  // namespace

int main(int argc, char** argv) {
  // An engine that dies mid-write must not take the runner with it.
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A closed terminal or ssh session stops the run as SIGTERM does; under nohup it stays ignored.
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &action, nullptr);
  }

  // Each progress line reaches a file or a pipe as it is printed (nohup, a batch system, tee).
  io::line_buffer_standard_output();
  Options options;
  options.command[0] = options.command[1] = default_engine();
  if (const int status = read_command_line(argc, argv, &options); status != io::kRun) {
    return status;
  }
  return io::finish_standard_output(kProgram, run(options, argc, argv));
}
