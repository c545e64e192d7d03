// An engine driven over Vesk's numbered protocol: "ID name args" in, "=ID text" or "?ID text" out.
#pragma once

#include <string>

#include "protocol_engine.h"

class NumberedEngine : public ProtocolEngine {
 public:
  explicit NumberedEngine(EngineSettings settings) : ProtocolEngine(std::move(settings)) {}

  bool new_game(Failure* failure) override;
  bool play(int side, int move, Failure* failure) override;
  bool genmove(int side, int* move, Failure* failure) override;
  bool game_over(const std::string& result, Failure* failure) override;
  // `16 time_left <colour> <milliseconds>` for each colour, with the own moves until new time
  // comes as a third argument when some will.
  bool clocks(const ClockReading (&clocks)[2], Failure* failure) override;

 private:
  bool ask_name(std::string* name, Failure* failure) override;
  std::string quit_command() const override { return "5 quit"; }
  std::string protocol_advice() const override;

  // Sends one command and waits for its success answer, whose text goes to `answer`. With
  // `may_refuse`, a failure answer is accepted too.
  bool ask(const std::string& command, std::string* answer, Failure* failure,
           bool may_refuse = false);
};
