// An engine that speaks NBoard, run as a child process: the protocol of the Othello analysis GUIs.
// A game is given as a GGF game with `set game`, every move with `move` (the engine's own too:
// `go` leaves the position alone), and `go` asks for a move, answered by `===
// SQUARE[/EVAL[/TIME]]`. NBoard has no request for the name: the engine announces it with `set
// myname` after `nboard`, and a `ping` that it must answer with `pong` tells when it has.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ggf.h"
#include "protocol_engine.h"

class NBoardEngine : public ProtocolEngine {
 public:
  explicit NBoardEngine(EngineSettings settings) : ProtocolEngine(std::move(settings)) {}

  bool new_game(Failure* failure) override;
  // `set game` with BO[...] of `start`.
  bool new_game_from(const Othello& start, Failure* failure) override;
  bool takes_positions() const override { return true; }
  bool play(int side, int move, Failure* failure) override;
  bool genmove(int side, int* move, Failure* failure) override;
  bool game_over(const std::string&, Failure*) override { return true; }
  // On a clock the game is given again with its time control: TI[...] (TB[...] and TW[...] when
  // the colours' differ), as records write them.
  bool time_controls(int side, const TimeControl (&controls)[2], Failure* failure) override;
  // `move F5//1.234`: the seconds its mover used, when it was asked for the move.
  bool play_timed(int side, int move, Micros used, Failure* failure) override;
  // The EVAL of the last `=== SQUARE/EVAL`, when it had one.
  std::optional<double> move_eval() const override { return move_eval_; }

 private:
  bool ask_name(std::string* name, Failure* failure) override;
  std::string quit_command() const override { return "quit"; }
  bool quit_is_answered() const override { return false; }
  // `nboard 2`, the first line of every session.
  bool greet(std::string* error) override;
  std::string protocol_advice() const override;

  // Sends `ping N` and reads up to its `pong N`, keeping a `set myname` on the way. False when the
  // pong does not come in time.
  bool synchronise(Failure* failure);
  // `set game` with the start position and the time controls `clocks`, then a ping.
  bool set_start(const std::vector<GgfProperty>& clocks, Failure* failure);

  Othello start_ = kStartPosition;
  long pings_ = 0;
  std::string announced_name_;
  std::optional<double> move_eval_;
};
