// An engine that speaks UGI, run as a child process: the UCI-like protocol of the game-agnostic
// match runners, spoken as they speak it for Othello. Each move is asked with the whole game from
// its start (`position startpos moves ...`, "0000" for a pass) and `go` with both clocks; the
// engine is asked for its passes too, and at the end both ends of the game are asked of it.
#pragma once

#include <string>
#include <vector>

#include "protocol_engine.h"
#include "rules.h"

class UgiEngine : public ProtocolEngine {
 public:
  explicit UgiEngine(EngineSettings settings) : ProtocolEngine(std::move(settings)) {}

  // `uginewgame`, then `isready` until `readyok`.
  bool new_game(Failure* failure) override;
  // The same from `start`, which every later `position` gives as `position fen FEN moves ...`.
  bool new_game_from(const Othello& start, Failure* failure) override;
  bool takes_positions() const override { return true; }
  // Kept for the next `position`: UGI tells the engine nothing until it is asked for a move.
  bool play(int side, int move, Failure* failure) override;
  // `position ...` and `go ...`; the answer is exactly `bestmove MOVE`, a square in lower case or
  // "0000", after any lines that are not (skipped, as UGI runners skip them).
  bool genmove(int side, int* move, Failure* failure) override;
  bool asked_to_pass() const override { return true; }
  // After a game played to its end: `query gameover` must answer `response true` and `query
  // result` the result the referee found. A game adjudicated before its end asks nothing.
  bool game_over(const std::string& result, Failure* failure) override;
  // The increments of the colours, for `go`.
  bool time_controls(int side, const TimeControl (&controls)[2], Failure* failure) override;
  // Kept for the next `go`: `p1time` and `p2time` in whole milliseconds.
  bool clocks(const ClockReading (&clocks)[2], Failure* failure) override;

 private:
  bool ask_name(std::string* name, Failure* failure) override;
  std::string quit_command() const override { return "quit"; }
  bool quit_is_answered() const override { return false; }
  // A new process is greeted by the first exchange asked of it: its name, or a new game.
  bool greet(std::string* error) override;
  // `ugi` until `ugiok` (the `id name` on the way is the engine's name, its `option` lines the
  // options it has), each option given with `setoption`, then `isready` until `readyok`: the
  // first lines of every session. An option given that the engine does not declare is a fault:
  // the engine would go on without it, and the run would measure something else.
  bool handshake(Failure* failure);
  std::string protocol_advice() const override;

  // Sends `command` and reads lines up to one that is `expected` whole, skipping the others.
  bool await(const std::string& command, const std::string& expected, Failure* failure);
  // Sends `query WHAT` and reads its `response ...`, whose text goes to `answer`.
  bool query(const std::string& what, std::string* answer, Failure* failure);
  std::string position_command() const;

  std::string announced_name_;
  std::vector<std::string> declared_options_;  // the names of its `option` lines
  Othello start_ = kStartPosition;
  Othello position_ = kStartPosition;
  std::vector<int> moves_;
  Micros increments_[2] = {Micros{0}, Micros{0}};
  ClockReading clocks_[2];
  bool clocked_ = false;
  bool greeted_ = false;
};
