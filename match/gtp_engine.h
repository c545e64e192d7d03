// An Othello engine that speaks GTP, run as a child process and driven through one game at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine_process.h"

class GtpEngine {
 public:
  // kOk: a success answer the client understood. kRefused: a failure answer. kMalformed: a
  // success answer that is no move. kTimeout, kClosed: no answer in time, or the engine is gone.
  enum class Status { kOk, kRefused, kMalformed, kTimeout, kClosed };

  // Every answer is awaited for at most `timeout_seconds`.
  explicit GtpEngine(double timeout_seconds) : timeout_seconds_(timeout_seconds) {}

  // Starts `argv` (no shell is involved), its standard error appended to `error_log` when that is
  // not empty. Returns false with a message when it cannot start.
  bool start(const std::vector<std::string>& argv, const std::string& error_log,
             std::string* error);

  // `boardsize 8`, then `clear_board`.
  Status new_game();

  // Tells the engine `side`'s move (0 = Black, 1 = White): a square index, or kPass. An engine
  // that refuses to be told a pass keeps its own count of passes: the refusal is accepted, and
  // the engine learns of the pass through the next move.
  Status play(int side, int move);

  // Asks the engine for `side`'s move and stores it in `move`: a square index, or kPass. Vertices
  // in either case and `pass` in any case are understood; whether the move is legal is for the
  // referee to say.
  Status genmove(int side, int* move);

  // The engine's name, from `name`.
  Status name(std::string* name);

  // Sends `quit`, waits briefly for the answer, and stops the process.
  void quit();

  // Reads give up once `*interrupt` is true; see EngineProcess::set_interrupt.
  void set_interrupt(const std::atomic<bool>* interrupt) { process_.set_interrupt(interrupt); }

  // Stops the process at once.
  void stop() { process_.stop(0); }

  // Called with every line sent ('>') and received ('<'), for a command log.
  using Transcript = std::function<void(char direction, const std::string& line)>;
  void set_transcript(Transcript transcript) { transcript_ = std::move(transcript); }

  // The last command sent and the first line of its answer, for messages.
  const std::string& last_command() const { return last_command_; }
  const std::string& last_answer() const { return last_answer_; }

  // How the process ended, for messages.
  std::string exit_description() { return process_.exit_description(); }

 private:
  // Sends `command` and reads its whole answer, up to the empty line that ends it; `text` gets the
  // answer after the "=" or "?" and the id, without surrounding spaces.
  Status exchange(const std::string& command, std::string* text);
  void note(char direction, const std::string& line);

  EngineProcess process_;
  double timeout_seconds_;
  std::string last_command_;
  std::string last_answer_;
  Transcript transcript_;
};
