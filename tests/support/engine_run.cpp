/*
 * Runs programs as child processes with their standard streams on files, then hands back what they
 * wrote. `run_program` is the core: it fills one temporary file with the input, lets the child
 * write into others, and reads those back only once the child has ended. The engine helpers call
 * it with the built binary. `start_program` forks the same way but returns at once with the
 * child's pid, so waiting for that child is left to the caller.
 */
#include "engine_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A temporary file that removes itself.
class TempFile {
 public:
  TempFile() {
    char name[] = "/tmp/vesk-test-XXXXXX";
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
  // Writes through a second opening of the file, so the offset of `fd()` stays at 0 and a child
  // given that descriptor reads the text from its start.
  void write_all(const std::string& text) const {
    std::ofstream file(path_, std::ios::binary);
    file << text;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

std::vector<std::string> with_address_space_limit(std::vector<std::string> argv, long kilobytes) {
  // The shell takes the argument after the script as `$0` and the rest as `$@`, so {"/bin/x", "a"}
  // ends as `exec /bin/x a`. `exec` keeps the process, so the caller gets the program's own exit
  // status.
  argv.insert(argv.begin(), {"/bin/sh", "-c",
                             "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\" \"$@\""});
  return argv;
}

EngineRun run_program(const std::vector<std::string>& argv, const std::string& input, bool merge) {
  TempFile in, out, err;
  in.write_all(input);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in.fd(), STDIN_FILENO);
    dup2(out.fd(), STDOUT_FILENO);
    // Merged streams share one open file and so one offset: each write lands after the last
    // instead of over it.
    dup2(merge ? out.fd() : err.fd(), STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when `execv` fails. `_exit` skips the flush of stdio buffers copied from the
    // parent, which would print its pending text twice.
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
    // With position 0, `rfind` tests only the start of the line.
    if (line.rfind(prefix, 0) == 0) found.push_back(line);
  }
  return found;
}

ScratchDir::ScratchDir() {
  char name[] = "/tmp/vesk-test-XXXXXX";
  path_ = mkdtemp(name);
}

ScratchDir::~ScratchDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }

std::string quoted(const std::string& path) {
  // Built by appending: g++ 12 warns falsely on "'" + text.
  std::string text(1, '\'');
  text += path;
  text += '\'';
  return text;
}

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
