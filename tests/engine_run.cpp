/*
 * Runs programs as child processes with files as their standard streams, and turns what they leave
 * behind into values a test can compare. run_program writes the input to a temporary file, waits
 * for the child to end and only then reads the output files back; the run_engine helpers just
 * choose the binary and the merge flag. start_program returns without waiting, so its caller is
 * left with the process id. The other helpers work on files and text: they pick lines, parse a
 * summary, or replay game records against the rules and the solver.
 */
#include "engine_run.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "rules.h"
#include "search.h"

namespace {

// A temporary file that removes itself.
class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/vesk-test-XXXXXX";
    // mkstemp overwrites the X's in place, so the name must be a writable array and is copied to
    // path_ only afterwards.
    fd_ = mkstemp(name);
    path_ = name;
  }
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  std::string contents() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  void write_all(const std::string& text) const {
    std::ofstream file(path_, std::ios::binary);
    file << text;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

EngineRun run_program(const std::vector<std::string>& argv, const std::string& input, bool merge) {
  TempFile in, out, err;
  // write_all opens its own stream, so the offset of in.fd() stays at 0 and the child reads from
  // the start. A file, unlike a pipe, does not block its writer until someone reads, so waiting
  // before reading cannot deadlock.
  in.write_all(input);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in.fd(), STDIN_FILENO);
    dup2(out.fd(), STDOUT_FILENO);
    // With merge both descriptors share one file offset, so writes to either stream follow each
    // other instead of overwriting.
    dup2(merge ? out.fd() : err.fd(), STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips flushing the stdio buffers copied from the
    // parent, which would print their text twice.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EngineRun run;
  run.out = out.contents();
  run.err = err.contents();
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

EngineRun run_engine(const std::string& input) { return run_program({VESK_BINARY}, input); }

EngineRun run_engine_merged(const std::string& input) {
  return run_program({VESK_BINARY}, input, true);
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Searching backwards from position 0 can match only at the start of the line; an empty prefix
    // keeps every line.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

ScratchDir::ScratchDir() {
  char name[] = "/tmp/vesk-test-XXXXXX";
  path_ = mkdtemp(name);
}

ScratchDir::~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_file(const std::string& path, const std::string& text, bool append) {
  std::ofstream file(path, append ? std::ios::app : std::ios::trunc);
  file << text;
}

std::map<std::string, std::string> summary_standings(const std::string& out) {
  std::map<std::string, std::string> standings;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // "  1. Name  +0.0 [+0.0, +0.0]  20 games, score 80.0%: 16 wins, 0 draws, 4 losses"
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 13 || w[0].back() != '.' || line.find(", score ") == std::string::npos) continue;
    // The estimate, then its interval unless it has none ("unrated", "+0.0", "-inf"), or a
    // one-sided bound ("below -316.4").
    const bool interval = w[3].front() == '[';
    const bool bound = w[2] == "below" || w[2] == "above";
    // Index of the games count, from which the other fields are found. In the sample line above,
    // w[3] is "[+0.0,", so at is 5: w[5] is 20, w[8] is "80.0%:", and w[9], w[11] and w[13] are
    // 16, 0 and 4. The value stored is "+0.0 [+0.0, +0.0]|20|80.0%|16|0|4".
    const std::size_t at = interval ? 5 : bound ? 4 : 3;
    if (w.size() < at + 10) continue;
    const std::string elo = interval ? w[2] + " " + w[3] + " " + w[4]
                            : bound  ? w[2] + " " + w[3]
                                     : w[2];
    std::string score = w[at + 3];
    score.pop_back();  // its colon
    standings[w[1]] =
        elo + "|" + w[at] + "|" + score + "|" + w[at + 4] + "|" + w[at + 6] + "|" + w[at + 8];
  }
  return standings;
}

pid_t start_program(const std::vector<std::string>& argv, const std::string& output) {
  // What the test printed so far must not be printed again by the child.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(output.c_str(), "w", stdout) == nullptr) _exit(127);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// The games of a record file by number, each line checked: it parses, its moves replay legally
// on the rules core, and its result is the one the final position gives.
std::map<long, GameRecord> checked_records(const std::string& path) {
  std::map<long, GameRecord> games;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);) {
    GameRecord record;
    std::string error;
    EXPECT_TRUE(parse_ggf(line, &record, &error)) << error << "\n" << line;
    Othello position = kStartPosition;
    for (const int move : record.moves) EXPECT_NE(play(&position, move), MoveResult::kRefused);
    if (record.adjudicated) {
      // Perfect play's result from where the moves stop, as the solver finds it here.
      search::TranspositionTable table;
      const int score = search::solve(position, &table).score;
      EXPECT_FALSE(position.game_over) << line;
      // The solver's score changes sign unless ply_count is 0: a score of 6 at ply_count 1 must
      // match a recorded difference of -6.
      EXPECT_EQ(record.difference, position.ply_count == 0 ? score : -score) << line;
    } else if (record.forfeit_side < 0) {
      EXPECT_TRUE(position.game_over) << line;
      EXPECT_EQ(record.difference, final_disc_difference(position)) << line;
    }
    // emplace keeps the first game under a number and reports the second as a failure.
    EXPECT_TRUE(games.emplace(record.number, record).second) << "game twice: " << line;
  }
  return games;
}
