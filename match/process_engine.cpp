/*
 * Runs one engine process and carries its exchange of lines, logging both directions. start
 * launches the process and lets the derived class greet it; quit and stop both finish in
 * end_process, which drops `process_`. That pointer alone tells whether an engine is running, and
 * the send and receive methods use it without a test, so they need a launched process. They return
 * false with the reason in the caller's Failure.
 */
#include "process_engine.h"

#include <cstdio>
#include <vector>

namespace {

// How long a quitting engine may take to answer and end before it is stopped.
constexpr double kQuitGraceSeconds = 2;

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// Engines on some systems end their lines with a carriage return too.
void drop_carriage_return(std::string* line) {
  if (!line->empty() && line->back() == '\r') line->pop_back();
}

}  // namespace

ProcessEngine::ProcessEngine(EngineSettings settings) : settings_(std::move(settings)) {}

// Uses stop, not quit: the derived part is already destroyed here, and quit would call the pure
// virtual quit_command.
ProcessEngine::~ProcessEngine() { stop(); }

bool ProcessEngine::start(std::string* error) {
  if (!log_.open(settings_.command_log, error)) return false;
  process_ = std::make_unique<EngineProcess>();
  process_->set_interrupt(settings_.interrupt);
  process_->set_place(settings_.directory, settings_.environment);
  if (!process_->start(settings_.argv, settings_.error_log, error)) {
    // Keeps running() false after a failed launch.
    process_.reset();
    return false;
  }
  log_.write('#', "started");
  if (greet(error)) return true;
  // The process is up although its greeting failed, so it is ended at once, without grace.
  end_process(0);
  return false;
}

bool ProcessEngine::name(std::string* name, Failure* failure) {
  // A failed question leaves `name_` empty, so the next call asks again; the fallback to the
  // program's path is cached like a real name.
  if (name_.empty()) {
    std::string answer;
    if (!ask_name(&answer, failure)) return false;
    name_ = answer.empty() ? settings_.argv.front() : answer;
  }
  *name = name_;
  return true;
}

void ProcessEngine::quit() {
  if (!process_) return;
  const std::string command = quit_command();
  log_.write('>', command);
  // The answer is read only to be discarded. The grace applies twice, first to the answer and then
  // to the process's end.
  if (process_->send(command) && quit_is_answered()) {
    std::string answer;
    process_->read_response(kQuitGraceSeconds, &answer);
  }
  end_process(kQuitGraceSeconds);
}

void ProcessEngine::stop() {
  if (!process_) return;
  log_.write('#', "stopped");
  end_process(0);
}

void ProcessEngine::end_process(double grace_seconds) {
  process_->stop(grace_seconds);
  // Read after the stop, when the ending is known, and before the reset destroys the object that
  // knows it.
  exit_description_ = process_->exit_description();
  process_.reset();
}

bool ProcessEngine::send(const std::string& command, Failure* failure) {
  ++commands_;
  failure->sent = command;
  // Emptied for each command so that received() can keep the first line that answers it.
  failure->received.clear();
  return send_line(command, failure);
}

bool ProcessEngine::send_line(const std::string& line, Failure* failure) {
  log_.write('>', line);
  if (process_->send(line)) return true;
  failure->problem = "the engine stopped reading (" + process_->exit_description() + ")";
  return false;
}

bool ProcessEngine::receive_answer(std::string* line, Failure* failure) {
  std::vector<std::string> diagnostics;
  const EngineProcess::Read read = process_->read_response(settings_.timeout, line, &diagnostics);
  // Logged before the outcome is looked at, so diagnostics survive a timeout or an ended engine.
  for (const std::string& diagnostic : diagnostics) log_.write('<', diagnostic);
  return received(read, line, failure);
}

bool ProcessEngine::receive_line(std::string* line, Failure* failure) {
  return received(process_->read_line(settings_.timeout, line), line, failure);
}

bool ProcessEngine::received(EngineProcess::Read read, std::string* line, Failure* failure) {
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
  // The log gets the line as it came, with its carriage return; callers get it without.
  log_.write('<', *line);
  drop_carriage_return(line);
  // Later lines of a longer answer do not replace the first non-empty one.
  if (failure->received.empty()) failure->received = *line;
  return true;
}

bool ProcessEngine::refused(Failure* failure) {
  failure->problem = "the engine refused";
  return false;
}

bool ProcessEngine::malformed(Failure* failure, const char* problem) {
  failure->problem = problem;
  return false;
}
