// The files that follow a run as its games end: the results in JSON (--results), rewritten after
// every game, and the report page (--report), rewritten at most once a second and when the run
// ends. Each is written whole to a temporary file beside it and renamed over it, so a reader
// never sees half a file.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "record.h"
#include "report_page.h"
#include "results_json.h"
#include "run_events.h"
#include "tournament_standings.h"

// Writes `text` to `path` through a temporary file renamed over it. False with a message when it
// cannot.
bool write_atomically(const std::string& path, const std::string& text, std::string* error);

class ResultsFiles : public ResultsSink {
 public:
  // `results` and `report` are the paths (empty: not kept); `opening` gives an opening's moves by
  // its index within a pairing.
  ResultsFiles(std::string results, std::string report, RunInfo info,
               std::function<MoveList(long)> opening);

  // Keeps a game just counted in `standings`; the files follow once started.
  void add(const GameRecord& record, const TournamentStandings& standings) override;
  // The engines are known, and the games the run will hold (0 when not known): the files are
  // written from now on.
  void start(const std::vector<Entrant>& entrants, long planned,
             const TournamentStandings& standings) override;
  // Writes both files as the run ends, `stopped` saying why it ended early (empty: it did not).
  // False with the first write that failed during the run.
  bool finish(const TournamentStandings& standings, const std::string& stopped,
              std::string* error) override;

 private:
  void write(const TournamentStandings& standings, bool finished, bool page_now);

  std::string results_;
  std::string report_;
  RunInfo info_;
  ReportPage page_;
  bool started_ = false;
  std::chrono::steady_clock::time_point page_written_;
  std::string error_;
};
