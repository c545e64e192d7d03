#include <cstdio>
#include <sstream>

#include "command_log.h"
#include "engine.h"
#include "gtp_engine.h"
#include "numbered_engine.h"
#include "rules.h"

namespace {

// The prefix of an engine command that asks for GTP.
constexpr const char* kGtpPrefix = "gtp:";

// An engine command line split at spaces and tabs; no shell is involved.
std::vector<std::string> split_command(const std::string& command) {
  std::istringstream words(command);
  std::vector<std::string> argv;
  for (std::string word; words >> word;) argv.push_back(word);
  return argv;
}

// A GTP engine as a game sees it. A GTP engine plays the move it generates on its own board, so
// that move is not told back to it; GTP has no game_over, so the end of the game is not sent.
class GtpSeat : public Engine {
 public:
  explicit GtpSeat(EngineSettings settings) : settings_(std::move(settings)) {}
  ~GtpSeat() override { stop(); }

  bool start(std::string* error) override {
    if (!log_.open(settings_.command_log, error)) return false;
    engine_ = std::make_unique<GtpEngine>(settings_.timeout);
    engine_->set_interrupt(settings_.interrupt);
    engine_->set_transcript(
        [this](char direction, const std::string& line) { log_.write(direction, line); });
    if (!engine_->start(settings_.argv, settings_.error_log, error)) {
      engine_.reset();
      return false;
    }
    return true;
  }

  bool running() const override { return engine_ != nullptr; }

  bool name(std::string* name, Failure* failure) override {
    if (name_.empty()) {
      if (!check(engine_->name(&name_), failure)) return false;
      if (name_.empty()) name_ = settings_.argv.front();
    }
    *name = name_;
    return true;
  }

  bool new_game(Failure* failure) override {
    own_move_ = kNoMove;
    return check(engine_->new_game(), failure);
  }

  bool play(int side, int move, Failure* failure) override {
    if (own_move_ == move) {
      own_move_ = kNoMove;
      return true;
    }
    return check(engine_->play(side, move), failure);
  }

  bool genmove(int side, int* move, Failure* failure) override {
    if (!check(engine_->genmove(side, move), failure)) return false;
    own_move_ = *move;
    return true;
  }

  bool game_over(const std::string&, Failure*) override { return true; }

  void quit() override {
    if (!engine_) return;
    engine_->quit();
    engine_.reset();
  }

  void stop() override {
    if (!engine_) return;
    engine_->stop();
    engine_.reset();
  }

  long commands() const override { return commands_; }

 private:
  // No move of the engine's own is waiting to be told back.
  static constexpr int kNoMove = -2;

  // Turns the status of the exchange just made into success or a described failure.
  bool check(GtpEngine::Status status, Failure* failure) {
    ++commands_;
    if (status == GtpEngine::Status::kOk) return true;
    failure->sent = engine_->last_command();
    failure->received = engine_->last_answer();
    switch (status) {
      case GtpEngine::Status::kRefused:
        failure->problem = "the engine refused";
        break;
      case GtpEngine::Status::kMalformed:
        failure->problem = "not a square";
        break;
      case GtpEngine::Status::kTimeout: {
        char text[64];
        std::snprintf(text, sizeof text, "no answer within %g s", settings_.timeout);
        failure->problem = text;
        break;
      }
      default:
        failure->problem = "the engine ended (" + engine_->exit_description() + ")";
        break;
    }
    return false;
  }

  EngineSettings settings_;
  std::unique_ptr<GtpEngine> engine_;
  CommandLog log_;
  std::string name_;
  int own_move_ = kNoMove;
  long commands_ = 0;
};

}  // namespace

std::unique_ptr<Engine> make_engine(const std::string& command, EngineSettings settings) {
  const bool gtp = command.rfind(kGtpPrefix, 0) == 0;
  settings.argv = split_command(gtp ? command.substr(std::string(kGtpPrefix).size()) : command);
  if (gtp) return std::make_unique<GtpSeat>(std::move(settings));
  return std::make_unique<NumberedEngine>(std::move(settings));
}
