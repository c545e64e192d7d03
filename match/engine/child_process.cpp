#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

#include "printable.h"
#include "processors.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadChunk = 4096;
// Standard error is read in larger pieces: an engine may log far more than it answers.
constexpr std::size_t kErrorChunk = 64 * 1024;
constexpr double kReapPollSeconds = 0.01;
constexpr double kExitGraceSeconds = 1;
// How long a stopped engine's last words on standard error are waited for: its whole group is
// dead by then, so they come at once unless a process left the group holding the pipe.
constexpr double kLastWordsSeconds = 0.2;
// The longest single wait in poll(), so that an interrupt is seen within it.
constexpr long long kSliceMs = 50;
constexpr long long kMicrosecondsPerMillisecond = 1000;
constexpr double kMicrosecondsPerSecond = 1e6;

void close_fd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Deadlines are kept in microseconds: in whole milliseconds a wait could end up to two
// milliseconds early, and an engine lose on time with time left.
long long now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch())
      .count();
}

// A deadline `seconds` from now, with the wait clamped to what the process allows: a negative or
// not-a-number wait is none, a huge one the longest.
long long deadline_after(double seconds) {
  const double clamped = seconds > 0 ? std::min(seconds, ChildProcess::kMaxWaitSeconds) : 0;
  return now_us() + static_cast<long long>(std::ceil(clamped * kMicrosecondsPerSecond));
}

// The milliseconds poll() waits with `left_us` microseconds to the deadline: rounded up, so the
// wait never ends before it, and at most a slice.
int poll_wait_ms(long long left_us) {
  return static_cast<int>(std::min(
      (left_us + kMicrosecondsPerMillisecond - 1) / kMicrosecondsPerMillisecond, kSliceMs));
}

bool is_response(const std::string& line) {
  return !line.empty() && (line[0] == '=' || line[0] == '?');
}

// The processors of the calling thread, changed for a while and given back however start() ends.
class ThreadProcessors {
 public:
  ThreadProcessors() = default;
  ThreadProcessors(const ThreadProcessors&) = delete;
  ThreadProcessors& operator=(const ThreadProcessors&) = delete;
  ~ThreadProcessors() { restore(); }

  // Moves the thread to `processors` (nothing when empty); false with a message when it cannot.
  bool pin(const std::vector<int>& processors, std::string* error) {
    if (processors.empty()) return true;
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    for (const int cpu : processors) CPU_SET(cpu, &wanted);
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0 ||
        sched_setaffinity(0, sizeof wanted, &wanted) != 0) {
      *error = "cannot run an engine on processors " + processor_list_text(processors) + ": " +
               std::strerror(errno);
      return false;
    }
    moved_ = true;
    return true;
  }
  void restore() {
    if (moved_) sched_setaffinity(0, sizeof saved_, &saved_);
    moved_ = false;
  }

 private:
  cpu_set_t saved_{};
  bool moved_ = false;
};

// Posix_spawn actions and attributes, released however start() ends.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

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

}  // namespace

ChildProcess::~ChildProcess() { stop(0); }

bool ChildProcess::start(const std::vector<std::string>& argv, std::string* error) {
  if (argv.empty()) {
    *error = "empty engine command";
    return false;
  }
  // A process object may be started again: whatever ran before is stopped and forgotten.
  stop(0);
  pid_ = -1;
  exited_ = reaped_ = killed_ = false;
  exit_status_ = 0;
  pending_.clear();
  taken_ = 0;
  answer_bytes_ = 0;
  errors_closed_ = false;
  error_pending_.clear();
  error_tail_.clear();
  // Every descriptor is close-on-exec from birth, so an engine started by another thread at the
  // same moment never inherits this one's pipes; dup2 clears the flag on the child's own streams.
  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
  int errors[2] = {-1, -1};
  const auto close_all = [&] {
    for (int* fd : {&input[0], &input[1], &output[0], &output[1], &errors[0], &errors[1],
                    &wake_reader_[0], &wake_reader_[1]}) {
      close_fd(fd);
    }
  };
  // The runner's end of standard error does not block: the reader thread and a catch-up from the
  // runner's thread may both find it empty.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
      pipe2(errors, O_CLOEXEC) != 0 || pipe2(wake_reader_, O_CLOEXEC) != 0 ||
      fcntl(errors[0], F_SETFL, O_NONBLOCK) != 0) {
    *error = std::string("pipe: ") + std::strerror(errno);
    close_all();
    return false;
  }

  const std::string program = program_path(argv[0], !directory_.empty());
  std::vector<char*> args;
  args.push_back(const_cast<char*>(program.c_str()));
  for (std::size_t k = 1; k < argv.size(); ++k) args.push_back(const_cast<char*>(argv[k].c_str()));
  args.push_back(nullptr);
  const std::vector<std::string> variables = environment_with(environment_);
  std::vector<char*> envp;
  for (const std::string& variable : variables) envp.push_back(const_cast<char*>(variable.c_str()));
  envp.push_back(nullptr);

  // posix_spawn, not fork and exec: another thread may hold a lock at the moment of a fork, and
  // the child could wait on it forever. The engine gets a process group of its own (so that
  // stopping it stops all it started), no blocked signals, and SIGPIPE back, which the runner
  // ignores.
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, errors[1], STDERR_FILENO);
  if (!directory_.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, directory_.c_str());
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigmask(&setup.attributes, &no_signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &default_signals);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // A process starts on the processors of the thread that starts it: this thread takes the
  // engine's for the moment of the spawn, so that the engine runs on them from its first
  // instruction, and every thread and process it makes after.
  ThreadProcessors pinned;
  if (!pinned.pin(processors_, error)) {
    close_all();
    return false;
  }
  pid_t pid = -1;
  const int failure =
      posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), envp.data());
  pinned.restore();
  if (failure != 0) {
    *error = "cannot run '" + printable(argv[0]) + "'" +
             (directory_.empty() ? std::string() : " in '" + printable(directory_) + "'") + ": " +
             std::strerror(failure);
    close_all();
    return false;
  }
  pid_ = pid;
  to_child_ = input[1];
  from_child_ = output[0];
  errors_ = errors[0];
  input[1] = output[0] = errors[0] = -1;
  int wake[2] = {wake_reader_[0], wake_reader_[1]};
  wake_reader_[0] = wake_reader_[1] = -1;
  close_all();
  wake_reader_[0] = wake[0];
  wake_reader_[1] = wake[1];
  error_reader_ = std::thread([this] { read_errors_until_closed(); });
  return true;
}

bool ChildProcess::send(const std::string& line) {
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

ChildProcess::Read ChildProcess::read_response(double timeout_seconds, std::string* response,
                                               std::vector<std::string>* diagnostics) {
  const long long deadline = deadline_after(timeout_seconds);
  begin_answer();
  std::string line;
  for (;;) {
    const Read got =
        read_line(static_cast<double>(deadline - now_us()) / kMicrosecondsPerSecond, &line);
    if (got != Read::kResponse) return got;
    if (is_response(line)) {
      *response = line;
      return Read::kResponse;
    }
    if (diagnostics != nullptr) diagnostics->push_back(line);
  }
}

ChildProcess::Read ChildProcess::read_line(double timeout_seconds, std::string* line) {
  const long long deadline = deadline_after(timeout_seconds);
  for (;;) {
    const std::size_t end = pending_.find('\n', taken_);
    if (end != std::string::npos) {
      const std::size_t length = end - taken_;
      answer_bytes_ += length + 1;
      if (length > kMaxLineBytes || answer_bytes_ > kMaxAnswerBytes) return Read::kTooLong;
      line->assign(pending_, taken_, length);
      taken_ = end + 1;
      return Read::kResponse;
    }
    if (pending_.size() - taken_ > kMaxLineBytes) return Read::kTooLong;
    if (from_child_ < 0) return Read::kClosed;
    Read why = Read::kTimeout;
    if (!fill(deadline, &why)) return why;
  }
}

bool ChildProcess::fill(long long deadline_us, Read* why) {
  for (;;) {
    if (interrupted()) {
      *why = Read::kInterrupted;
      return false;
    }
    const long long left = deadline_us - now_us();
    if (left <= 0) {
      *why = Read::kTimeout;
      return false;
    }
    pollfd ready{from_child_, POLLIN, 0};
    const int polled = poll(&ready, 1, poll_wait_ms(left));
    if (polled <= 0) continue;
    char chunk[kReadChunk];
    const ssize_t got = read(from_child_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      close_fd(&from_child_);
    } else {
      // The lines taken go only now, once per chunk rather than once per line.
      pending_.erase(0, taken_);
      taken_ = 0;
      pending_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
}

void ChildProcess::read_errors_until_closed() {
  for (;;) {
    pollfd ready[2] = {{errors_, POLLIN, 0}, {wake_reader_[0], POLLIN, 0}};
    const int polled = poll(ready, 2, -1);
    if (polled < 0 && errno != EINTR) return;
    if (ready[1].revents != 0) return;
    const std::lock_guard<std::mutex> lock(errors_mutex_);
    if (errors_closed_ || !read_waiting_errors(0)) return;
  }
}

bool ChildProcess::read_waiting_errors(std::size_t bytes) {
  if (errors_closed_) return false;
  std::string chunk(kErrorChunk, '\0');
  for (std::size_t taken = 0;;) {
    const ssize_t got = read(errors_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) {
      if (!error_pending_.empty()) take_error_line(std::move(error_pending_));
      error_pending_.clear();
      errors_closed_ = true;
      errors_closed_signal_.notify_all();
      return false;
    }
    const auto size = static_cast<std::size_t>(got);
    std::size_t at = 0;
    for (std::size_t k = 0; k < size; ++k) {
      if (chunk[k] != '\n' && error_pending_.size() + (k - at) < kMaxErrorLineBytes) continue;
      error_pending_.append(chunk, at, k - at);
      take_error_line(std::move(error_pending_));
      error_pending_.clear();
      at = chunk[k] == '\n' ? k + 1 : k;
    }
    error_pending_.append(chunk, at, size - at);
    taken += size;
    // Once the bytes asked for are in, the lock goes back to the other reader.
    if (taken >= bytes) return true;
  }
}

void ChildProcess::take_error_line(std::string line) {
  if (error_sink_) error_sink_(line);
  error_tail_.push_back(std::move(line));
  if (error_tail_.size() > kErrorTailLines) error_tail_.pop_front();
}

std::vector<std::string> ChildProcess::error_tail() const {
  const std::lock_guard<std::mutex> lock(errors_mutex_);
  std::vector<std::string> tail(error_tail_.begin(), error_tail_.end());
  if (!error_pending_.empty()) {
    if (tail.size() == kErrorTailLines) tail.erase(tail.begin());
    tail.push_back(error_pending_);
  }
  return tail;
}

void ChildProcess::drain_errors(double seconds) {
  if (errors_ < 0) return;
  const long long deadline = deadline_after(seconds);
  std::unique_lock<std::mutex> lock(errors_mutex_);
  // What the pipe holds now is all the engine wrote so far: the reader may not have come to it.
  int waiting = 0;
  if (ioctl(errors_, FIONREAD, &waiting) != 0) waiting = 0;
  if (!read_waiting_errors(static_cast<std::size_t>(std::max(waiting, 0)))) return;
  while (!errors_closed_ && !interrupted()) {
    const long long left = deadline - now_us();
    if (left <= 0) return;
    errors_closed_signal_.wait_for(lock, std::chrono::milliseconds(poll_wait_ms(left)));
  }
}

void ChildProcess::stop_error_reader() {
  if (error_reader_.joinable()) {
    const char stop = 0;
    while (write(wake_reader_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    error_reader_.join();
  }
  close_fd(&wake_reader_[0]);
  close_fd(&wake_reader_[1]);
  close_fd(&errors_);
}

bool ChildProcess::ended(bool wait) {
  if (pid_ < 0 || exited_) return exited_;
  siginfo_t info{};
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | (wait ? 0 : WNOHANG)) !=
          0 ||
      info.si_pid == 0) {
    return false;
  }
  exited_ = true;
  killed_ = info.si_code != CLD_EXITED;
  exit_status_ = info.si_status;
  return true;
}

bool ChildProcess::wait_for_exit(double seconds) {
  const long long deadline = deadline_after(seconds);
  while (!ended(false) && now_us() < deadline && !interrupted()) {
    std::this_thread::sleep_for(std::chrono::duration<double>(kReapPollSeconds));
  }
  return exited_;
}

void ChildProcess::stop(double grace_seconds) {
  close_fd(&to_child_);
  if (pid_ >= 0 && !reaped_) {
    wait_for_exit(grace_seconds);
    // The whole group, even when the first process has ended: what it started may still run.
    kill(-pid_, SIGKILL);
    ended(true);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    drain_errors(kLastWordsSeconds);
  }
  stop_error_reader();
  close_fd(&from_child_);
}

bool ChildProcess::stopped_by_request() const {
  return exited_ && killed_ &&
         (exit_status_ == SIGTERM || exit_status_ == SIGINT || exit_status_ == SIGHUP);
}

std::string ChildProcess::exit_description() {
  if (pid_ < 0) return "not started";
  // An engine that closed its output is usually on its way out: give it a moment to finish.
  const double grace = from_child_ < 0 ? kExitGraceSeconds : 0;
  if (!wait_for_exit(grace)) return "still running";
  return (killed_ ? "killed by signal " : "exited with status ") + std::to_string(exit_status_);
}
