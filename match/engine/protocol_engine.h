// What every engine process has in common, whatever protocol it speaks: starting it, logging every
// line, caching its name, counting commands, stopping it, and the texts that say why an exchange
// failed. Each protocol's engine derives from it and only frames its own commands and answers.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "child_process.h"
#include "engine.h"
#include "engine_log.h"

class ProtocolEngine : public Engine {
 public:
  ~ProtocolEngine() override;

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
  void set_game(long game) override;
  std::string likely_cause() const override;

  // How the last process ended, once it was quit or stopped: "exited with status 0", ...
  const std::string& exit_description() const { return exit_description_; }

  // The most characters shown of each line of standard error a message quotes.
  static constexpr std::size_t kErrorTailLineChars = 200;

 protected:
  explicit ProtocolEngine(EngineSettings settings);

  // Asks the engine for its name.
  virtual bool ask_name(std::string* name, Failure* failure) = 0;
  // The command that asks the engine to end, and whether an answer to it is awaited.
  virtual std::string quit_command() const = 0;
  virtual bool quit_is_answered() const { return true; }
  // Called after a successful start, before any command: a protocol's greeting.
  virtual bool greet(std::string* /*error*/) { return true; }
  // What the runner assumed of the engine's protocol, and how to tell it otherwise: the likely
  // cause when an engine refuses or garbles the first exchanges.
  virtual std::string protocol_advice() const = 0;

  // Sends one command line: logged, counted, and remembered in `failure` as the line sent. Its
  // whole answer must then come within the timeout and the limits of ChildProcess, however many
  // lines it takes. False with the reason when the engine no longer reads.
  bool send(const std::string& command, Failure* failure);
  // Sends one line that is no command of its own (it gets no answer): logged, not counted.
  bool send_line(const std::string& line, Failure* failure);
  // Waits for the next answer line (one starting with "=" or "?"), logging the diagnostic lines
  // before it, or for any next line of the answer to the last command. A carriage return before
  // the line feed is dropped. False with the reason when the answer's time ran out, the engine
  // ended or wrote too much. An answer line is marked as the answer (see mark_answer).
  bool receive_answer(std::string* line, Failure* failure);
  bool receive_line(std::string* line, Failure* failure, const char* awaited = nullptr);
  // Takes the line just read as the answer to the last command: answer_time() ends there, and the
  // rest of the answer gets the timeout, whatever limit the answer had.
  void mark_answer();

  // Fill in `failure` and return false. Each failure says, when the engine wrote any, its last
  // lines of standard error.
  bool refused(Failure* failure);
  bool malformed(Failure* failure, const char* problem = "a malformed answer");
  // A setting given for the engine (option.NAME=) that it does not have.
  bool unknown_setting(Failure* failure, const std::string& problem);

  const EngineSettings& settings() const { return settings_; }
  // The engine's command line as given, without a protocol prefix.
  std::string command_line() const;
  // How the user gives this engine with `protocol`, for advice: "'gtp:CMD'" or "proto=gtp".
  std::string given_as(Protocol protocol) const;
  // Seconds that an answer may take.
  double timeout() const { return settings_.timeout; }

 private:
  enum class Fault { kNone, kTimeout, kEnded, kTooLong, kAnswer, kSetting };

  bool received(ChildProcess::Read read, std::string* line, Failure* failure, const char* awaited);
  bool fail(Fault fault, const std::string& problem, Failure* failure);
  double answer_seconds_left() const;
  // The deadline of an answer awaited from now for the timeout.
  std::chrono::steady_clock::time_point deadline_after_timeout() const;
  // "the engine ended (exited with status 3)", after its last words on standard error; or, when
  // it still runs, that it closed `stream`.
  // Why the engine's `stream` closed, noting in `failure` whether it was stopped from outside.
  std::string ended(const char* stream, Failure* failure);
  // Stops the process, giving it `grace_seconds` to end, and keeps how it ended.
  void end_process(double grace_seconds);

  EngineSettings settings_;
  std::unique_ptr<ChildProcess> process_;
  EngineLog log_;
  EngineLog error_log_;
  std::chrono::steady_clock::time_point answer_deadline_;
  // When the last command was written whole and how long its answer took; the limit of the answer
  // to the next command sent, and of the one awaited now (negative: none, the timeout holds).
  static constexpr Micros kNoLimit{-1};
  std::chrono::steady_clock::time_point sent_at_;
  Micros answer_time_{0};
  Micros next_limit_ = kNoLimit;
  Micros limit_ = kNoLimit;
  Fault last_fault_ = Fault::kNone;
  std::string name_;
  std::string exit_description_;
  long commands_ = 0;
};
