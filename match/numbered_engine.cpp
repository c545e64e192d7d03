#include "numbered_engine.h"

#include "notation.h"

namespace {

constexpr double kQuitGraceSeconds = 2;

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

NumberedEngine::NumberedEngine(EngineSettings settings) : settings_(std::move(settings)) {}

NumberedEngine::~NumberedEngine() { stop(); }

bool NumberedEngine::start(std::string* error) {
  if (!log_.open(settings_.command_log, error)) return false;
  process_ = std::make_unique<EngineProcess>();
  process_->set_interrupt(settings_.interrupt);
  if (!process_->start(settings_.argv, settings_.error_log, error)) {
    process_.reset();
    return false;
  }
  log_.write('#', "started");
  return true;
}

bool NumberedEngine::ask(const std::string& command, std::string* answer, Failure* failure) {
  const std::string id = command.substr(0, command.find(' '));
  ++commands_;
  failure->sent = command;
  failure->received.clear();
  log_.write('>', command);
  if (!process_->send(command)) {
    failure->problem = "the engine stopped reading (" + process_->exit_description() + ")";
    return false;
  }
  std::vector<std::string> diagnostics;
  std::string received;
  const EngineProcess::Read read =
      process_->read_response(settings_.timeout, &received, &diagnostics);
  for (const std::string& line : diagnostics) log_.write('<', line);
  switch (read) {
    case EngineProcess::Read::kTimeout:
      failure->problem = "no answer within " + seconds_text(settings_.timeout);
      return false;
    case EngineProcess::Read::kClosed:
      failure->problem = "the engine ended (" + process_->exit_description() + ")";
      return false;
    case EngineProcess::Read::kResponse:
      break;
  }
  log_.write('<', received);
  // A carriage return before the line feed is dropped, as the engine drops it from its input.
  if (!received.empty() && received.back() == '\r') received.pop_back();
  failure->received = received;
  if (received == "=" + id || received.rfind("=" + id + " ", 0) == 0) {
    *answer = received.size() > id.size() + 1 ? received.substr(id.size() + 2) : "";
    return true;
  }
  failure->problem = received[0] == '?' ? "the engine refused" : "a malformed answer";
  return false;
}

bool NumberedEngine::name(std::string* name, Failure* failure) {
  if (name_.empty()) {
    std::string answer;
    if (!ask("1 name", &answer, failure)) return false;
    name_ = answer.empty() ? settings_.argv.front() : answer;
  }
  *name = name_;
  return true;
}

bool NumberedEngine::new_game(Failure* failure) {
  std::string answer;
  return ask("7 reset_board", &answer, failure);
}

bool NumberedEngine::play(int /*side*/, int move, Failure* failure) {
  std::string answer;
  char text[kMoveTextSize];
  write_move(move, kNumberedPassWord, text);
  return ask(std::string("10 move ") + text, &answer, failure);
}

bool NumberedEngine::genmove(int side, int* move, Failure* failure) {
  std::string answer;
  if (!ask(std::string("12 genmove ") + kColourWords[side], &answer, failure)) return false;
  if (parse_move(answer.c_str(), kNumberedPassWord, move, Letters::kLowerCase)) return true;
  failure->problem = "not a square";
  return false;
}

bool NumberedEngine::game_over(const std::string& result, Failure* failure) {
  std::string answer;
  return ask("13 game_over " + result, &answer, failure);
}

void NumberedEngine::quit() {
  if (!process_) return;
  std::string response;
  log_.write('>', "5 quit");
  if (process_->send("5 quit")) process_->read_response(settings_.timeout, &response);
  process_->stop(kQuitGraceSeconds);
  process_.reset();
}

void NumberedEngine::stop() {
  if (!process_) return;
  log_.write('#', "stopped");
  process_->stop(0);
  process_.reset();
}
