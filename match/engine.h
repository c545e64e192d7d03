// An engine as a game sees it, whatever protocol it speaks. Each method sends what its protocol
// needs and checks the answer; a false return fills in what went wrong, which forfeits the game.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// One exchange that failed: the command sent, the line received (empty for none) and why.
struct Failure {
  std::string sent;
  std::string received;
  std::string problem;
};

struct EngineSettings {
  std::vector<std::string> argv;  // the command line, run without a shell
  // Where the process runs: its working directory (empty: the runner's) and variables added to
  // the runner's environment, each "NAME=VALUE".
  std::string directory;
  std::vector<std::string> environment;
  double timeout = 0;       // seconds allowed for any answer
  std::string error_log;    // file that receives the engine's standard error, or empty
  std::string command_log;  // file that receives every line sent and received, or empty
  const std::atomic<bool>* interrupt = nullptr;  // when true, waiting for an answer stops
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
  // Tells the engine the move of the side to move: a square index, or kPass.
  virtual bool play(int side, int move, Failure* failure) = 0;
  // Asks the engine's move for `side`: a square index or kPass, not yet checked against the rules.
  virtual bool genmove(int side, int* move, Failure* failure) = 0;
  // The game has ended with `result` in discs on the board: "B+12", "W+4" or "Draw".
  virtual bool game_over(const std::string& result, Failure* failure) = 0;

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
enum class Protocol { kNumbered, kGtp, kNBoard };
constexpr int kProtocolCount = 3;
struct ProtocolName {
  Protocol protocol;
  const char* name;    // in proto=NAME
  const char* prefix;  // before a command given as one text, or empty
};
extern const ProtocolName kProtocols[kProtocolCount];

// Splits a command given as one text: a protocol prefix ("gtp:CMD", "nboard:CMD") or none (the
// numbered protocol), then the words at spaces and tabs.
void split_engine_command(const std::string& command, Protocol* protocol,
                          std::vector<std::string>* argv);

// Builds the engine that speaks `protocol` and runs `settings.argv` without a shell.
std::unique_ptr<Engine> make_engine(Protocol protocol, EngineSettings settings);
