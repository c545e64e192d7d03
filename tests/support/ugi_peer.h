// A small UGI runner written for the tests: it starts an engine, speaks the dialogue as the
// game-agnostic match runners speak it for Othello (every position from the game's start, passes as
// "0000", both clocks in milliseconds, both ends of the game asked), and checks every answer on the
// rules core and against its own clocks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules.h"

class UgiPeer {
 public:
  // Starts `argv` with its standard streams on pipes; standard error goes to /dev/null.
  explicit UgiPeer(const std::vector<std::string>& argv);
  ~UgiPeer();
  UgiPeer(const UgiPeer&) = delete;
  UgiPeer& operator=(const UgiPeer&) = delete;

  void send(const std::string& line);
  // The next line without its line feed, or nothing when none came within `seconds` or the engine
  // closed its output.
  std::optional<std::string> line(double seconds);
  // Lines up to the first that starts with `prefix`, which it returns; the `info` lines before it
  // go to *info. Nothing when another line comes first, or none in time.
  std::optional<std::string> answer(const std::string& prefix, double seconds,
                                    std::vector<std::string>* info = nullptr);
  // Sends `quit` and waits for the engine's exit status (-1 when it did not exit normally).
  int quit();

 private:
  pid_t pid_ = -1;
  int to_engine_ = -1;
  int from_engine_ = -1;
  std::string buffer_;
};

// One game the peer played.
struct PeerGame {
  std::vector<std::string> moves;  // as sent after `moves`, "0000" for each pass
  int engine_passes = 0;
  int peer_passes = 0;
  std::string result;   // the engine's `query result` at the end
  std::string problem;  // empty when the engine kept to the protocol, the rules and its clock
};

// Plays a game from `start` (given as a FEN unless it is the start position) with the engine on
// `engine_side` and the peer playing random legal squares drawn from `seed`. On a clock of
// `clock_ms` each, plus `increment_ms` after each move, `go` carries both clocks; without one
// (clock_ms 0) it is `go depth 2`.
PeerGame play_peer_game(UgiPeer* peer, const Othello& start, int engine_side, std::uint32_t seed,
                        std::int64_t clock_ms, std::int64_t increment_ms);
