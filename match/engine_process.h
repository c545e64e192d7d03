// An engine run as a child process and spoken to line by line over its standard streams.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

class EngineProcess {
 public:
  enum class Read { kResponse, kTimeout, kClosed };

  EngineProcess() = default;
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;
  ~EngineProcess();

  // Starts `argv` (no shell is involved) with its standard error appended to the file
  // `error_log`, or sent to /dev/null when it is empty, so a chatty engine can never stall on a
  // full pipe. Returns false with a message when it cannot start.
  bool start(const std::vector<std::string>& argv, const std::string& error_log,
             std::string* error);

  // Runs the next process started in `directory` (when not empty) with `environment` ("NAME=VALUE"
  // each) added to the runner's. A relative command path is still found from the runner's
  // directory, as it would be without one.
  void set_place(std::string directory, std::vector<std::string> environment) {
    directory_ = std::move(directory);
    environment_ = std::move(environment);
  }

  // Reads give up, as if the engine had closed its output, once `*interrupt` is true: a runner
  // stopped by a signal need not wait for an engine that is thinking.
  void set_interrupt(const std::atomic<bool>* interrupt) { interrupt_ = interrupt; }

  // Writes one line; false when the engine no longer reads.
  bool send(const std::string& line);

  // Waits up to `timeout_seconds` for the next response line (one starting with "=" or "?"),
  // skipping the diagnostic lines before it, which are kept in `diagnostics` when given. Lines
  // come back without their line feed.
  Read read_response(double timeout_seconds, std::string* response,
                     std::vector<std::string>* diagnostics = nullptr);

  // Waits up to `timeout_seconds` for the next line, whatever it holds (kResponse when one came);
  // it comes back without its line feed.
  Read read_line(double timeout_seconds, std::string* line);

  // Closes the engine's input, gives it `grace_seconds` to exit, then kills it. Idempotent.
  void stop(double grace_seconds = 1.0);

  // How the process ended, for messages: "exited with status 3", "killed by signal 11", or
  // "still running".
  std::string exit_description();

 private:
  bool reap(bool wait);
  bool wait_for_exit(double seconds);

  std::string directory_;
  std::vector<std::string> environment_;
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  int status_ = 0;
  bool exited_ = false;
  std::string pending_;
  const std::atomic<bool>* interrupt_ = nullptr;  // bytes read past the last complete line
};
