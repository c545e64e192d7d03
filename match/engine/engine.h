// An engine as a game sees it, whatever protocol it speaks. Each method sends what its protocol
// needs and checks the answer; a false return fills in what went wrong, which forfeits the game.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules.h"
#include "time_control.h"

// One exchange that failed: the command sent, the line received (empty for none) and why.
struct Failure {
  std::string sent;
  std::string received;
  std::string problem;
  bool past_limit = false;  // no answer came within the limit set for it (a move on a clock)
  // The engine ended by a signal that asks a process to stop (SIGTERM, SIGINT, SIGHUP), as a batch
  // system or a terminal sends to every process of a job: its runner is likely being stopped too.
  bool stopped_from_outside = false;
};

struct EngineSettings {
  std::vector<std::string> argv;  // the command line, run without a shell
  // Where the process runs: its working directory (empty: the runner's) and variables added to
  // the runner's environment, each "NAME=VALUE".
  std::string directory;
  std::vector<std::string> environment;
  std::vector<int> processors;  // the processors it runs on (empty: the runner's)
  double timeout = 0;           // seconds allowed for any answer
  std::string error_log;        // file that receives the engine's standard error, or empty
  std::string command_log;      // file that receives every line sent and received, or empty
  const std::atomic<bool>* interrupt = nullptr;  // when true, waiting for an answer stops
  bool keyed = false;  // given with --engine's words: advice then names proto=, not a prefix
  // Options set on a UGI engine before its first game, as option.NAME=VALUE gives them, in order.
  std::vector<std::pair<std::string, std::string>> options;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // Starts the engine process; false with a message when it cannot run at all.
  virtual bool start(std::string* error) = 0;
  // True between a successful start and stop().
  virtual bool running() const = 0;

  // The name the engine gives itself, for the game record.
  virtual bool name(std::string* name, Failure* failure) = 0;
  // A new game from the start position.
  virtual bool new_game(Failure* failure) = 0;
  // A new game from `start`, which an opening file gave as a position; for a protocol that has no
  // words for a position (takes_positions() false), only from the start position.
  virtual bool new_game_from(const Othello& start, Failure* failure);
  virtual bool takes_positions() const { return false; }
  // Tells the engine the move of the side to move: a square index, or kPass.
  virtual bool play(int side, int move, Failure* failure) = 0;
  // Asks the engine's move for `side`: a square index or kPass, not yet checked against the rules.
  virtual bool genmove(int side, int* move, Failure* failure) = 0;
  // Whether the engine is asked for its move when a pass is due too, and must answer the pass
  // (UGI); otherwise the runner applies a due pass itself and tells it with play().
  virtual bool asked_to_pass() const { return false; }
  // The game has ended with `result` in discs on the board: "B+12", "W+4" or "Draw".
  virtual bool game_over(const std::string& result, Failure* failure) = 0;

  // Games on a clock. A protocol that has no words for a part of it tells the engine nothing,
  // which the defaults do. NBoard says it all with the game: `set game` with TI[...] (the text of
  // time_control_text) from time_controls(), and each move told as `move F5//1.234` with the
  // seconds its mover used from play_timed(); the engine keeps both clocks with a GameClock.
  //
  // After new_game: the control of each colour and the side this engine plays.
  virtual bool time_controls(int /*side*/, const TimeControl (&/*controls*/)[2], Failure*) {
    return true;
  }
  // Before each genmove: both clocks by colour, the mover's with this move's increment.
  virtual bool clocks(const ClockReading (&/*clocks*/)[2], Failure*) { return true; }
  // play() with the time the mover used on the move, negative when it was not asked for (an
  // opening move, a pass the runner applied).
  virtual bool play_timed(int side, int move, Micros /*used*/, Failure* failure) {
    return play(side, move, failure);
  }
  // The next answer awaited may take up to `limit` instead of the timeout (a move on a clock).
  virtual void limit_next_answer(Micros limit) = 0;
  // How long the last answer took, from its command written whole to its answer line read; for
  // an answer that did not come in time, how long it was waited for.
  virtual Micros answer_time() const = 0;
  // What the engine said its last genmove's position is worth, in discs from the mover's view,
  // when its protocol gives that with the move (NBoard's `=== F5/1.50`); nothing otherwise.
  virtual std::optional<double> move_eval() const { return std::nullopt; }

  // Asks the engine to quit and waits briefly for it; then it is stopped.
  virtual void quit() = 0;
  // Stops the engine at once.
  virtual void stop() = 0;

  // Commands sent so far, for the throughput figure.
  virtual long commands() const = 0;

  // The number of the game that the next exchanges belong to, for the logs.
  virtual void set_game(long game) = 0;
  // The likely cause of the last failure, said for an engine that failed before its first game
  // could start: the wrong protocol, an engine that does not flush its answers, a bad command.
  virtual std::string likely_cause() const = 0;
};

// The protocols an engine may speak, by the names options give them.
enum class Protocol { kNumbered, kGtp, kNBoard, kUgi };
constexpr int kProtocolCount = 4;
struct ProtocolName {
  Protocol protocol;
  const char* name;    // in proto=NAME
  const char* prefix;  // before a command given as one text, or empty
};
extern const ProtocolName kProtocols[kProtocolCount];

// Splits a command given as one text: a protocol prefix ("gtp:CMD", "nboard:CMD", "ugi:CMD") or
// none (the numbered protocol), then the words at spaces and tabs.
void split_engine_command(const std::string& command, Protocol* protocol,
                          std::vector<std::string>* argv);

// Builds the engine that speaks `protocol` and runs `settings.argv` without a shell.
std::unique_ptr<Engine> make_engine(Protocol protocol, EngineSettings settings);
