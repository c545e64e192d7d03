#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadChunk = 4096;
constexpr double kReapPollSeconds = 0.01;
constexpr double kExitGraceSeconds = 1;
constexpr mode_t kLogMode = 0644;
constexpr int kExecFailedStatus = 127;
// How often a read that watches an interrupt looks at it.
constexpr int kInterruptCheckMs = 50;

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Takes one complete line off the front of `buffer`, without its line feed.
bool take_line(std::string* buffer, std::string* line) {
  const std::size_t end = buffer->find('\n');
  if (end == std::string::npos) return false;
  line->assign(*buffer, 0, end);
  buffer->erase(0, end + 1);
  return true;
}

Clock::time_point deadline_after(double seconds) {
  return Clock::now() +
         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

double seconds_until(Clock::time_point deadline) {
  return std::chrono::duration<double>(deadline - Clock::now()).count();
}

bool is_response(const std::string& line) {
  return !line.empty() && (line[0] == '=' || line[0] == '?');
}

// The runner's environment with `added` ("NAME=VALUE" each) put in, replacing a variable of the
// same name.
std::vector<std::string> environment_with(const std::vector<std::string>& added) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  for (const std::string& variable : added) {
    const std::string name = variable.substr(0, variable.find('=') + 1);
    std::erase_if(variables, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
    variables.push_back(variable);
  }
  return variables;
}

// A command path with a slash that is relative, made absolute from the runner's directory, so that
// an engine run in a directory of its own is the one the same command names without.
std::string program_path(const std::string& program, bool moves) {
  if (!moves || program.empty() || program[0] == '/' || program.find('/') == std::string::npos) {
    return program;
  }
  char here[4096];
  return getcwd(here, sizeof here) != nullptr ? std::string(here) + "/" + program : program;
}

// What the child reports through the exec-status pipe when it cannot become the engine.
struct ExecFailure {
  int in_directory = 0;  // 1 when entering the working directory failed
  int error = 0;
};

}  // namespace

EngineProcess::~EngineProcess() { stop(0); }

bool EngineProcess::start(const std::vector<std::string>& argv, const std::string& error_log,
                          std::string* error) {
  if (argv.empty()) {
    *error = "empty engine command";
    return false;
  }
  // A process object may be started again: whatever ran before is stopped and forgotten.
  stop(0);
  exited_ = false;
  status_ = 0;
  pending_.clear();
  // Every descriptor is close-on-exec from birth, so an engine started by another thread at the
  // same moment never inherits this one's pipes; dup2 clears the flag on the child's own streams.
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  // A pipe for the exec result: it closes unread when exec succeeds, carries errno when it fails.
  int exec_status[2] = {-1, -1};
  const int log = error_log.empty() ? open("/dev/null", O_WRONLY | O_CLOEXEC)
                                    : open(error_log.c_str(),
                                           O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kLogMode);
  const auto close_all = [&] {
    for (int* fd : {&input[0], &input[1], &output[0], &output[1], &exec_status[0], &exec_status[1]})
      close_fd(fd);
    if (log >= 0) close(log);
  };
  if (log < 0) {
    *error = "cannot open '" + error_log + "': " + std::strerror(errno);
    close_all();
    return false;
  }
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(exec_status, O_CLOEXEC) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    close_all();
    return false;
  }

  // Everything the child needs is made before fork: between fork and exec a threaded runner may
  // only make async-signal-safe calls.
  const std::string program = program_path(argv[0], !directory_.empty());
  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (std::size_t k = 1; k < argv.size(); ++k) args.push_back(const_cast<char*>(argv[k].c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> variables = environment_with(environment_);
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) {
    *error = std::string("fork: ") + std::strerror(errno);
    close_all();
    return false;
  }
  if (pid_ == 0) {
    // The runner ignores SIGPIPE; the engine gets the usual behaviour back.
    std::signal(SIGPIPE, SIG_DFL);
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    ExecFailure failure;
    if (!directory_.empty() && chdir(directory_.c_str()) != 0) {
      failure = {1, errno};
    } else {
      execvpe(args[0], args.data(), envp.data());
      failure = {0, errno};
    }
    (void)!write(exec_status[1], &failure, sizeof failure);
    _exit(kExecFailedStatus);
  }

  to_child_ = input[1];
  from_child_ = output[0];
  input[1] = output[0] = -1;
  const int status_reader = exec_status[0];
  exec_status[0] = -1;
  close_all();

  ExecFailure failure;
  ssize_t got;
  do {
    got = read(status_reader, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(status_reader);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    *error = "cannot run '" + argv[0] + "'" +
             (failure.in_directory != 0 ? " in '" + directory_ + "'" : std::string()) + ": " +
             std::strerror(failure.error);
    stop(0);
    return false;
  }
  return true;
}

bool EngineProcess::send(const std::string& line) {
  if (to_child_ < 0) return false;
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = write(to_child_, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

EngineProcess::Read EngineProcess::read_response(double timeout_seconds, std::string* response,
                                                 std::vector<std::string>* diagnostics) {
  const auto deadline = deadline_after(timeout_seconds);
  std::string line;
  for (;;) {
    const Read got = read_line(seconds_until(deadline), &line);
    if (got != Read::kResponse) return got;
    if (is_response(line)) {
      *response = line;
      return Read::kResponse;
    }
    if (diagnostics != nullptr) diagnostics->push_back(line);
  }
}

EngineProcess::Read EngineProcess::read_line(double timeout_seconds, std::string* line) {
  const auto deadline = deadline_after(timeout_seconds);
  for (;;) {
    if (take_line(&pending_, line)) return Read::kResponse;
    if (from_child_ < 0) return Read::kClosed;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Read::kTimeout;
    if (interrupt_ != nullptr && *interrupt_) return Read::kClosed;
    // With an interrupt to watch, the wait is cut into slices that look at it in between.
    const int wait_ms = interrupt_ != nullptr
                            ? std::min(static_cast<int>(left.count()) + 1, kInterruptCheckMs)
                            : static_cast<int>(left.count()) + 1;
    pollfd ready{from_child_, POLLIN, 0};
    const int polled = poll(&ready, 1, wait_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) continue;
    char chunk[kReadChunk];
    const ssize_t got = read(from_child_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close_fd(&from_child_);
      continue;
    }
    pending_.append(chunk, static_cast<std::size_t>(got));
  }
}

bool EngineProcess::reap(bool wait) {
  if (pid_ < 0 || exited_) return exited_;
  const pid_t done = waitpid(pid_, &status_, wait ? 0 : WNOHANG);
  exited_ = done == pid_;
  return exited_;
}

bool EngineProcess::wait_for_exit(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!reap(false) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kReapPollSeconds));
  }
  return exited_;
}

void EngineProcess::stop(double grace_seconds) {
  close_fd(&to_child_);
  if (pid_ >= 0 && !exited_ && !wait_for_exit(grace_seconds)) {
    kill(pid_, SIGKILL);
    reap(true);
  }
  close_fd(&from_child_);
}

std::string EngineProcess::exit_description() {
  if (pid_ < 0) return "not started";
  // An engine that closed its output is usually on its way out: give it a moment to finish.
  const double grace = from_child_ < 0 ? kExitGraceSeconds : 0;
  if (!wait_for_exit(grace)) return "still running";
  if (WIFEXITED(status_)) return "exited with status " + std::to_string(WEXITSTATUS(status_));
  if (WIFSIGNALED(status_)) return "killed by signal " + std::to_string(WTERMSIG(status_));
  return "ended";
}
