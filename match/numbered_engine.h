// An engine driven over Vesk's numbered protocol: "ID name args" in, "=ID text" or "?ID text" out.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "command_log.h"
#include "engine.h"
#include "engine_process.h"

class NumberedEngine : public Engine {
 public:
  explicit NumberedEngine(EngineSettings settings);
  ~NumberedEngine() override;

  bool start(std::string* error) override;
  bool running() const override { return process_ != nullptr; }
  bool name(std::string* name, Failure* failure) override;
  bool new_game(Failure* failure) override;
  bool play(int side, int move, Failure* failure) override;
  bool genmove(int side, int* move, Failure* failure) override;
  bool game_over(const std::string& result, Failure* failure) override;
  void quit() override;
  void stop() override;
  long commands() const override { return commands_; }

 private:
  // Sends one command and waits for its success answer, whose text goes to `answer`.
  bool ask(const std::string& command, std::string* answer, Failure* failure);

  EngineSettings settings_;
  std::unique_ptr<EngineProcess> process_;
  CommandLog log_;
  std::string name_;
  long commands_ = 0;
};
