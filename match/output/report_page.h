// The report page: one self-contained HTML file (its script, styles and data inline, nothing
// fetched) that shows the standings, the pairings, the Elo estimate and the sequential test over
// the games, the pair results, the results per opening, and every game in a viewer. The page's
// text lives in report_page.html, built into the program.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "openings.h"
#include "record.h"
#include "results_json.h"
#include "run_progress.h"
#include "tournament_standings.h"

class ReportPage {
 public:
  // `opening` gives the moves of the opening with an index (from 0) within a pairing.
  explicit ReportPage(std::function<Opening(long)> opening) : opening_(std::move(opening)) {}

  // Keeps a game just counted in `standings`, and the estimates after it for the charts.
  void add(const GameRecord& record, const TournamentStandings& standings, const RunInfo& info);

  // The whole page for the games kept so far, with `results` (the results JSON) and `progress`,
  // both taken at `taken`. A page of a run still going reloads itself.
  std::string html(const RunInfo& info, const std::string& results, const Progress& progress,
                   std::chrono::system_clock::time_point taken) const;

 private:
  // One estimate over the games: a value and its interval after each game counted.
  struct Series {
    std::vector<double> value, low, high;
  };

  std::function<Opening(long)> opening_;
  std::vector<std::string> games_;  // each game as page data
  std::vector<long> openings_used_;
  std::vector<long> counted_;  // games counted at each point of the charts
  std::vector<Series> series_;
  std::vector<double> llr_;
};
