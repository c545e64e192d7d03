#include "results_files.h"

#include "file_writer.h"

namespace {

// The page is rewritten at most this often while games go on.
constexpr std::chrono::seconds kPageInterval{1};

}  // namespace

ResultsFiles::ResultsFiles(std::string results, std::string report, RunInfo info,
                           std::function<Opening(long)> opening)
    : results_(std::move(results)),
      report_(std::move(report)),
      info_(std::move(info)),
      page_(std::move(opening)) {}

ResultsFiles::~ResultsFiles() { stop_writer(); }

void ResultsFiles::add(const GameRecord& record, const TournamentStandings& standings) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!report_.empty()) page_.add(record, standings, info_);
  // Games added before start() go into the page's data, but no file is written for them.
  if (!started_) return;
  follow(standings, false);
  page_due_ = true;
  wake_.notify_one();
}

void ResultsFiles::start(const std::vector<Entrant>& entrants, long planned,
                         const TournamentStandings& standings) {
  std::string page;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    info_.entrants = entrants;
    info_.planned = planned;
    started_ = true;
    clock_.begin(standings.games());
    follow(standings, false);
    if (report_.empty()) return;
    page = page_text();
    page_written_ = std::chrono::steady_clock::now();
  }
  // Written after the lock is released and before the writer thread exists, so two threads do not
  // write the page at once.
  write_page(page);
  writer_ = std::thread([this] { write_pages(); });
}

bool ResultsFiles::finish(const TournamentStandings& standings, const std::string& stopped,
                          std::string* error) {
  stop_writer();
  const std::lock_guard<std::mutex> lock(mutex_);
  info_.stopped = stopped;
  follow(standings, true);
  if (!report_.empty()) {
    std::string problem;
    if (!io::write_file(report_, page_text(), &problem)) note(problem);
  }
  // A run that ends in an error, were it only a page it could not write, says so in its results
  // as its exit status does.
  if (info_.stopped.empty() && !error_.empty()) {
    info_.stopped = error_;
    follow(standings, true);
  }
  if (error_.empty()) return true;
  *error = error_;
  return false;
}

void ResultsFiles::follow(const TournamentStandings& standings, bool finished) {
  results_text_ = results_json(info_, standings, finished);
  progress_ = clock_.now(standings.games(), info_.planned);
  progress_time_ = std::chrono::system_clock::now();
  std::string problem;
  if (!results_.empty() && !io::write_file(results_, results_text_ + "\n", &problem)) {
    note(problem);
  }
}

std::string ResultsFiles::page_text() const {
  return page_.html(info_, results_text_, progress_, progress_time_);
}

void ResultsFiles::write_page(const std::string& text) {
  std::string problem;
  if (io::write_file(report_, text, &problem)) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  note(problem);
}

void ResultsFiles::write_pages() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return ending_ || page_due_; });
    // The last games of a second wait for its end, so that a fast run writes its page once a
    // second and a slow one within a second of each game.
    const auto due = page_written_ + kPageInterval;
    // After a page at 10.0 s, a game at 10.3 s waits until 11.0 s, and others arriving meanwhile
    // share that page. A game at 12.0 s finds the time already past and is written at once.
    if (ending_ || wake_.wait_until(lock, due, [this] { return ending_; })) return;
    const std::string page = page_text();
    // Cleared before unlocking, so a game added during the slow write sets it again and gets a
    // later page.
    page_due_ = false;
    page_written_ = std::chrono::steady_clock::now();
    lock.unlock();
    write_page(page);
    lock.lock();
  }
}

void ResultsFiles::stop_writer() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock, so the writer cannot miss it between testing its condition and going to
    // sleep.
    ending_ = true;
  }
  wake_.notify_one();
  // A second call, as from the destructor after finish(), finds nothing left to join.
  if (writer_.joinable()) writer_.join();
}

void ResultsFiles::note(const std::string& problem) {
  // Keeps the first problem, which finish() reports.
  if (error_.empty()) error_ = problem;
}
