// What every engine process has in common, whatever protocol it speaks: starting it, logging every
// line, caching its name, counting commands, stopping it, and the texts that say why an exchange
// failed. Each protocol's engine derives from it and only frames its own commands and answers.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "command_log.h"
#include "engine.h"
#include "engine_process.h"

class ProcessEngine : public Engine {
 public:
  ~ProcessEngine() override;

  bool start(std::string* error) override;
  bool running() const override { return process_ != nullptr; }
  // The name the engine gives itself, asked once per process; its program's path when it gives
  // none.
  bool name(std::string* name, Failure* failure) override;
  void quit() override;
  void stop() override;
  void limit_next_answer(Micros limit) override { next_limit_ = limit; }
  Micros answer_time() const override { return answer_time_; }
  long commands() const override { return commands_; }

  // How the last process ended, once it was quit or stopped: "exited with status 0", ...
  const std::string& exit_description() const { return exit_description_; }

 protected:
  explicit ProcessEngine(EngineSettings settings);

  // Asks the engine for its name.
  virtual bool ask_name(std::string* name, Failure* failure) = 0;
  // The command that asks the engine to end, and whether an answer to it is awaited.
  virtual std::string quit_command() const = 0;
  virtual bool quit_is_answered() const { return true; }
  // Called after a successful start, before any command: a protocol's greeting.
  virtual bool greet(std::string* /*error*/) { return true; }

  // Sends one command line: logged, counted, and remembered in `failure` as the line sent. False
  // with the reason when the engine no longer reads.
  bool send(const std::string& command, Failure* failure);
  // Sends one line that is no command of its own (it gets no answer): logged, not counted.
  bool send_line(const std::string& line, Failure* failure);
  // Waits for the next answer line (one starting with "=" or "?"), logging the diagnostic lines
  // before it, or for any next line. A carriage return before the line feed is dropped. False with
  // the reason when no line came in time or the engine ended. An answer line is marked as the
  // answer (see mark_answer).
  bool receive_answer(std::string* line, Failure* failure);
  bool receive_line(std::string* line, Failure* failure);
  // Takes the line just read as the answer to the last command: answer_time() ends there, and a
  // limit set for the answer no longer holds for the lines after it.
  void mark_answer();

  // Fill in `failure` and return false.
  static bool refused(Failure* failure);
  static bool malformed(Failure* failure, const char* problem = "a malformed answer");

  const EngineSettings& settings() const { return settings_; }
  // Seconds that an answer may take.
  double timeout() const { return settings_.timeout; }

 private:
  bool received(EngineProcess::Read read, std::string* line, Failure* failure);
  // Stops the process, giving it `grace_seconds` to end, and keeps how it ended.
  void end_process(double grace_seconds);

  EngineSettings settings_;
  std::unique_ptr<EngineProcess> process_;
  CommandLog log_;
  std::string name_;
  std::string exit_description_;
  long commands_ = 0;
  // Seconds the next read may wait: the timeout, or what the limit of the awaited answer leaves.
  double wait_seconds() const;

  // When the last command was written whole and how long its answer took; the limit of the answer
  // to the next command sent, and of the one awaited now (negative: none, the timeout holds).
  static constexpr Micros kNoLimit{-1};
  std::chrono::steady_clock::time_point sent_at_;
  Micros answer_time_{0};
  Micros next_limit_ = kNoLimit;
  Micros limit_ = kNoLimit;
};
