#include "results_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The page is rewritten at most this often while games go on.
constexpr std::chrono::seconds kPageInterval{1};

}  // namespace

bool write_atomically(const std::string& path, const std::string& text, std::string* error) {
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  std::FILE* file = std::fopen(temporary.c_str(), "we");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
  *error = "cannot write '" + path + "': " + std::strerror(errno);
  std::remove(temporary.c_str());
  return false;
}

ResultsFiles::ResultsFiles(std::string results, std::string report, RunInfo info,
                           std::function<MoveList(long)> opening)
    : results_(std::move(results)),
      report_(std::move(report)),
      info_(std::move(info)),
      page_(std::move(opening)) {}

void ResultsFiles::add(const GameRecord& record, const TournamentStandings& standings) {
  if (!report_.empty()) page_.add(record, standings, info_);
  if (started_) write(standings, false, false);
}

void ResultsFiles::start(const std::vector<Entrant>& entrants, long planned,
                         const TournamentStandings& standings) {
  info_.entrants = entrants;
  info_.planned = planned;
  started_ = true;
  write(standings, false, true);
}

bool ResultsFiles::finish(const TournamentStandings& standings, const std::string& stopped,
                          std::string* error) {
  info_.stopped = stopped;
  write(standings, true, true);
  if (error_.empty()) return true;
  *error = error_;
  return false;
}

void ResultsFiles::write(const TournamentStandings& standings, bool finished, bool page_now) {
  std::string problem;
  if (!results_.empty() &&
      !write_atomically(results_, results_json(info_, standings, finished) + "\n", &problem) &&
      error_.empty()) {
    error_ = problem;
  }
  const auto now = std::chrono::steady_clock::now();
  if (report_.empty() || (!page_now && now - page_written_ < kPageInterval)) return;
  page_written_ = now;
  if (!write_atomically(report_, page_.html(info_, standings, finished), &problem) &&
      error_.empty()) {
    error_ = problem;
  }
}
