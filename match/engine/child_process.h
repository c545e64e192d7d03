// An engine run as a child process and spoken to line by line over its standard streams.
//
// The engine runs in a process group of its own, so that stopping it ends every process it
// started (an engine behind a wrapper script, a shell or an interpreter). What it writes is
// bounded: a line or an answer past a fixed size is refused instead of buffered, so the runner's
// memory stays flat whatever an engine sends. Its standard error is read all the time, on a thread
// of its own, so that an engine's log never makes it wait on a full pipe, nor the runner wait for
// the log before it reads an answer.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ChildProcess {
 public:
  enum class Read {
    kResponse,     // a line came
    kTimeout,      // none came in time
    kClosed,       // the engine closed its output
    kTooLong,      // a line, or all the lines of one answer, went past the limits below
    kInterrupted,  // the interrupt was raised
  };

  // The longest line taken, without its line feed.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;
  // The most an answer may hold, diagnostic lines before it and lines after it included.
  static constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;
  // The longest wait for anything, whatever was asked: a week.
  static constexpr double kMaxWaitSeconds = 7 * 24 * 3600;

  // Receives each line the engine writes on its standard error, without its line feed (a line
  // longer than kMaxErrorLineBytes comes in pieces). It is called on the thread that reads standard
  // error, one line at a time.
  using ErrorSink = std::function<void(const std::string&)>;
  static constexpr std::size_t kMaxErrorLineBytes = 4096;
  // The last lines of standard error kept for messages.
  static constexpr std::size_t kErrorTailLines = 5;

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  // Starts `argv` (no shell is involved) in a new process group. Returns false with a message when
  // it cannot start.
  bool start(const std::vector<std::string>& argv, std::string* error);

  // Runs the next process started in `directory` (when not empty) with `environment` ("NAME=VALUE"
  // each) added to the runner's. A relative command path is still found from the runner's
  // directory, as it would be without one.
  void set_place(std::string directory, std::vector<std::string> environment) {
    directory_ = std::move(directory);
    environment_ = std::move(environment);
  }

  // Pins the next process started, and all it starts, to `processors` (empty: wherever the runner
  // may run).
  void set_processors(std::vector<int> processors) { processors_ = std::move(processors); }

  // Reads give up once `*interrupt` is true, looking at it at least every 50 ms: a runner stopped
  // by a signal need not wait for an engine that is thinking.
  void set_interrupt(const std::atomic<bool>* interrupt) { interrupt_ = interrupt; }
  // Where the lines of the next process's standard error go besides the tail; without a sink they
  // are only kept in the tail.
  void set_error_sink(ErrorSink sink) { error_sink_ = std::move(sink); }

  // Writes one line; false when the engine no longer reads.
  bool send(const std::string& line);

  // Starts a new answer, for kMaxAnswerBytes: the bytes read from now on count toward it.
  void begin_answer() { answer_bytes_ = 0; }

  // Waits up to `timeout_seconds` for the next response line (one starting with "=" or "?"),
  // skipping the diagnostic lines before it, which are kept in `diagnostics` when given. Lines
  // come back without their line feed. This begins a new answer.
  Read read_response(double timeout_seconds, std::string* response,
                     std::vector<std::string>* diagnostics = nullptr);

  // Waits up to `timeout_seconds` for the next line of the current answer, whatever it holds
  // (kResponse when one came); it comes back without its line feed.
  Read read_line(double timeout_seconds, std::string* line);

  // Takes in all the engine has written on its standard error so far, then waits until it closes
  // it, for at most `seconds`: the last words of an engine that ended.
  void drain_errors(double seconds);
  // The last kErrorTailLines lines the engine wrote on its standard error, the oldest first, with
  // what it wrote after its last line feed.
  std::vector<std::string> error_tail() const;

  // Closes the engine's input, gives it `grace_seconds` to exit, then kills its whole process
  // group. Idempotent.
  void stop(double grace_seconds = 1.0);

  // How the process ended, for messages: "exited with status 3", "killed by signal 11", or
  // "still running".
  std::string exit_description();
  // Whether the process has ended by a signal that asks a process to stop, not a crash.
  bool stopped_by_request() const;
  // Waits up to `seconds` for the process to end; true when it has.
  bool wait_for_exit(double seconds);

 private:
  // Waits for input on the engine's output (and reads its standard error meanwhile) until
  // `deadline_us` on the steady clock in microseconds; false with the reason when none came.
  bool fill(long long deadline_us, Read* why);
  // The loop of the thread that reads standard error until it closes or the process is stopped.
  void read_errors_until_closed();
  // Reads from standard error what it holds now, at least `bytes` of it when there are, without
  // waiting; false once it has closed. Called with errors_mutex_ held.
  bool read_waiting_errors(std::size_t bytes);
  // Takes one line (or a piece of one) of standard error. Called with errors_mutex_ held.
  void take_error_line(std::string line);
  // Stops the thread that reads standard error, and closes it.
  void stop_error_reader();
  // Looks whether the first process has ended, without reaping it: while it is a zombie its
  // process group id cannot be taken by another process, so the group can still be killed safely.
  bool ended(bool wait);
  bool interrupted() const { return interrupt_ != nullptr && *interrupt_; }

  std::string directory_;
  std::vector<std::string> environment_;
  std::vector<int> processors_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int errors_ = -1;
  bool exited_ = false;
  bool reaped_ = false;
  int exit_status_ = 0;  // with exited_: the status, or the signal when killed_
  bool killed_ = false;
  std::string pending_;    // bytes read and not yet taken as a line
  std::size_t taken_ = 0;  // where the bytes not yet taken start in pending_
  std::size_t answer_bytes_ = 0;
  const std::atomic<bool>* interrupt_ = nullptr;
  ErrorSink error_sink_;

  // Standard error, read by error_reader_; errors_mutex_ guards what follows it.
  std::thread error_reader_;
  int wake_reader_[2] = {-1, -1};  // written to stop the reader
  mutable std::mutex errors_mutex_;
  std::condition_variable errors_closed_signal_;
  bool errors_closed_ = false;
  std::string error_pending_;  // bytes after the last line feed
  std::deque<std::string> error_tail_;
};
