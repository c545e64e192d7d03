// An Othello engine that speaks GTP, run as a child process. It plays the move it generates on
// its own board, so that move is not told back to it; GTP has no end-of-game command, so none is
// sent.
#pragma once

#include <string>

#include "protocol_engine.h"

class GtpEngine : public ProtocolEngine {
 public:
  explicit GtpEngine(EngineSettings settings) : ProtocolEngine(std::move(settings)) {}

  // `boardsize 8`, then `clear_board`.
  bool new_game(Failure* failure) override;
  // Tells the engine `side`'s move (0 = Black, 1 = White): a square index, or kPass. An engine
  // that refuses to be told a pass keeps its own count of passes: the refusal is accepted, and
  // the engine learns of the pass through the next move.
  bool play(int side, int move, Failure* failure) override;
  // Vertices in either case and `pass` in any case are understood; whether the move is legal is
  // for the referee to say.
  bool genmove(int side, int* move, Failure* failure) override;
  bool game_over(const std::string&, Failure*) override { return true; }
  // `time_settings MAIN BYO_YOMI STONES` for the engine's own control, in whole seconds: a bank
  // as main time (`time_settings 10 0 0`), B again every M moves as byo-yomi of M stones
  // (`time_settings 0 60 40`), a time per move as byo-yomi of one stone (`time_settings 0 2 1`).
  bool time_controls(int side, const TimeControl (&controls)[2], Failure* failure) override;
  // `time_left <colour> <seconds> <stones>` for each colour: whole seconds, rounded down, and the
  // own moves until new time comes (0 when none will).
  bool clocks(const ClockReading (&clocks)[2], Failure* failure) override;

 private:
  bool ask_name(std::string* name, Failure* failure) override;
  std::string quit_command() const override { return "quit"; }
  std::string protocol_advice() const override;

  // Sends `command` and reads its whole answer, up to the empty line that ends it; `text` gets the
  // answer after the "=" or "?" and the id, without surrounding spaces. False with the reason on
  // a failure answer (`*refusal` set) or when no whole answer came. With `whole_refusal` false a
  // failure answer is taken at its first line: the engine is not asked anything more.
  bool exchange(const std::string& command, std::string* text, Failure* failure,
                bool* refusal = nullptr, bool whole_refusal = true);
  // Sends a command that an engine may refuse: one that keeps no clock is not told one.
  bool tell(const std::string& command, Failure* failure);

  // No move of the engine's own is waiting to be told back.
  static constexpr int kNoMove = -2;
  int own_move_ = kNoMove;
};
