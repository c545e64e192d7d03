// The files that follow a run as its games end: the results in JSON (--results), rewritten after
// every game, and the report page (--report), rewritten by a thread of its own at most once a
// second while games end, within a second of the last one, and when the run ends. Each is written
// whole by the base's writer (file_writer.h), to a temporary file beside it renamed over it, so
// a reader never sees half a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "record.h"
#include "report_page.h"
#include "results_json.h"
#include "run_events.h"
#include "run_progress.h"
#include "tournament_standings.h"

class ResultsFiles : public ResultsSink {
 public:
  // `results` and `report` are the paths (empty: not kept); `opening` gives an opening's moves by
  // its index within a pairing.
  ResultsFiles(std::string results, std::string report, RunInfo info,
               std::function<Opening(long)> opening);
  ResultsFiles(const ResultsFiles&) = delete;
  ResultsFiles& operator=(const ResultsFiles&) = delete;
  ~ResultsFiles() override;

  // Keeps a game just counted in `standings`; the files follow once started.
  void add(const GameRecord& record, const TournamentStandings& standings) override;
  // The engines are known, and the games the run will hold (0 when not known): the files are
  // written from now on, and the page's progress counts from now.
  void start(const std::vector<Entrant>& entrants, long planned,
             const TournamentStandings& standings) override;
  // Writes both files as the run ends, `stopped` saying why it ended early (empty: it did not).
  // False with the first write that failed during the run, which the results file then gives as
  // the error the run ended with, unless it ended early.
  bool finish(const TournamentStandings& standings, const std::string& stopped,
              std::string* error) override;

 private:
  // Takes the results as of now for both files, and writes the results file.
  void follow(const TournamentStandings& standings, bool finished);
  // The page as of the last results taken. Called with `mutex_` held.
  std::string page_text() const;
  void write_page(const std::string& text);
  // The page writer's loop, until the run ends.
  void write_pages();
  void stop_writer();
  void note(const std::string& problem);

  const std::string results_;
  const std::string report_;
  // Guards everything below, which the page writer shares with the run.
  mutable std::mutex mutex_;
  RunInfo info_;
  ReportPage page_;
  bool started_ = false;
  std::string results_text_;  // the results JSON as of the last game
  ProgressClock clock_;
  Progress progress_;  // as of the last game
  std::chrono::system_clock::time_point progress_time_;
  bool page_due_ = false;  // the page lags behind the results
  bool ending_ = false;
  std::chrono::steady_clock::time_point page_written_;
  std::condition_variable wake_;
  std::thread writer_;
  std::string error_;
};
