/*
 * Runs an engine's child process and carries lines to and from it for the protocol classes. A
 * command goes through send, which sets the deadline of its answer; the answer is then read by
 * receive_answer or receive_line, and both pass their outcome to received. Failures of the engine
 * end in fail, which records the kind of fault for likely_cause and quotes the engine's standard
 * error. All exchanges need a live process_, so start must have succeeded and neither quit nor
 * stop may have come since. The limit for a timed answer is set before the command it belongs to
 * and is used up by it.
 */
#include "protocol_engine.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "lines.h"
#include "printable.h"

namespace {

// How long a quitting engine may take to answer and end before it is stopped.
constexpr double kQuitGraceSeconds = 2;
// How long the last words on standard error of an engine that ended are waited for, then its end.
constexpr double kLastWordsSeconds = 0.2;
constexpr double kEndGraceSeconds = 1;

// Trailing zeros are dropped: 2.0 gives "2 s" and 0.5 gives "0.5 s".
std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

}  // namespace

ProtocolEngine::ProtocolEngine(EngineSettings settings) : settings_(std::move(settings)) {}

// The process's error sink writes to error_log_, a member declared after process_ and so destroyed
// before it. Stopping here ends the process while the log still exists.
ProtocolEngine::~ProtocolEngine() { stop(); }

bool ProtocolEngine::start(std::string* error) {
  // Both logs are opened before the process is made, so a bad log path leaves nothing to stop.
  if (!log_.open(settings_.command_log, error) || !error_log_.open(settings_.error_log, error)) {
    return false;
  }
  last_fault_ = Fault::kNone;
  process_ = std::make_unique<ChildProcess>();
  process_->set_interrupt(settings_.interrupt);
  process_->set_place(settings_.directory, settings_.environment);
  process_->set_processors(settings_.processors);
  process_->set_error_sink([this](const std::string& line) { error_log_.write('|', line); });
  if (!process_->start(settings_.argv, error)) {
    process_.reset();
    return false;
  }
  log_.write('#', "started");
  if (greet(error)) return true;
  // A failed greeting ends the process without grace, and running() is false again.
  end_process(0);
  return false;
}

void ProtocolEngine::set_game(long game) {
  log_.set_game(game);
  error_log_.set_game(game);
}

bool ProtocolEngine::name(std::string* name, Failure* failure) {
  if (name_.empty()) {
    std::string answer;
    // A failed request caches nothing, so the next call asks again.
    if (!ask_name(&answer, failure)) return false;
    name_ = printable(answer.empty() ? settings_.argv.front() : answer);
  }
  *name = name_;
  return true;
}

void ProtocolEngine::quit() {
  if (!process_) return;
  const std::string command = quit_command();
  log_.write('>', command);
  // Goes to the process directly: there is no Failure to fill in, and the command is not counted.
  // Whether or not it was sent or answered, end_process follows.
  if (process_->send(command) && quit_is_answered()) {
    std::string answer;
    process_->read_response(kQuitGraceSeconds, &answer);
  }
  end_process(kQuitGraceSeconds);
}

void ProtocolEngine::stop() {
  if (!process_) return;
  log_.write('#', "stopped");
  end_process(0);
}

void ProtocolEngine::end_process(double grace_seconds) {
  process_->stop(grace_seconds);
  // The description has to be copied before reset destroys the process that gives it.
  exit_description_ = process_->exit_description();
  process_.reset();
}

bool ProtocolEngine::send(const std::string& command, Failure* failure) {
  ++commands_;
  failure->sent = command;
  failure->received.clear();
  process_->begin_answer();
  if (!send_line(command, failure)) return false;
  // A move on a clock may take what the clock allows, counted from the request written whole.
  sent_at_ = std::chrono::steady_clock::now();
  // The limit moves from the next answer to this one and holds for it alone. Lines sent with
  // send_line do not use it up, so a position sent ahead of `go` leaves the limit for `go`.
  limit_ = next_limit_;
  next_limit_ = kNoLimit;
  // Zero is a real limit; a negative value alone means that the timeout holds.
  answer_deadline_ = limit_ >= Micros{0} ? sent_at_ + limit_ : deadline_after_timeout();
  return true;
}

std::chrono::steady_clock::time_point ProtocolEngine::deadline_after_timeout() const {
  // Capped before the conversion, as a huge timeout would not fit the clock's integer ticks.
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(
                 std::min(settings_.timeout, ChildProcess::kMaxWaitSeconds)));
}

void ProtocolEngine::mark_answer() {
  answer_time_ = std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - sent_at_);
  // Without a limit the deadline set by send stays, so all lines of the answer share one timeout.
  // With one, the limit covers the wait up to this line, and what follows gets a new timeout.
  if (limit_ >= Micros{0}) answer_deadline_ = deadline_after_timeout();
  limit_ = kNoLimit;
}

double ProtocolEngine::answer_seconds_left() const {
  return std::chrono::duration<double>(answer_deadline_ - std::chrono::steady_clock::now()).count();
}

bool ProtocolEngine::send_line(const std::string& line, Failure* failure) {
  log_.write('>', line);
  if (process_->send(line)) return true;
  return fail(Fault::kEnded, ended("input", failure), failure);
}

bool ProtocolEngine::receive_answer(std::string* line, Failure* failure) {
  std::vector<std::string> diagnostics;
  const ChildProcess::Read read =
      process_->read_response(answer_seconds_left(), line, &diagnostics);
  // Marked before the diagnostics are logged, so that writing the log is not charged to the
  // engine's time.
  if (read == ChildProcess::Read::kResponse) mark_answer();
  for (const std::string& diagnostic : diagnostics) log_.write('<', diagnostic);
  return received(read, line, failure, nullptr);
}

bool ProtocolEngine::receive_line(std::string* line, Failure* failure, const char* awaited) {
  // Does not mark the answer: the caller knows which line is the answer and calls mark_answer
  // itself.
  return received(process_->read_line(answer_seconds_left(), line), line, failure, awaited);
}

bool ProtocolEngine::received(ChildProcess::Read read, std::string* line, Failure* failure,
                              const char* awaited) {
  switch (read) {
    case ChildProcess::Read::kTimeout:
      // An answer that never came took as long as it was waited for.
      answer_time_ =
          std::chrono::duration_cast<Micros>(std::chrono::steady_clock::now() - sent_at_);
      // Tells a move that overran its clock from an engine that went silent. The text names the
      // bound that applied: a limit of 1.5 s gives "no answer within 1.5 s".
      failure->past_limit = limit_ >= Micros{0};
      return fail(
          Fault::kTimeout,
          std::string("no ") + (awaited != nullptr ? awaited : "answer") + " within " +
              seconds_text(failure->past_limit ? std::chrono::duration<double>(limit_).count()
                                               : settings_.timeout),
          failure);
    case ChildProcess::Read::kClosed:
      return fail(Fault::kEnded, ended("output", failure), failure);
    case ChildProcess::Read::kTooLong:
      return fail(Fault::kTooLong,
                  "answer too long (a line over " +
                      std::to_string(ChildProcess::kMaxLineBytes / 1024) +
                      " KiB or an answer over " +
                      std::to_string(ChildProcess::kMaxAnswerBytes / (1024 * 1024)) + " MiB)",
                  failure);
    case ChildProcess::Read::kInterrupted:
      // Does not go through fail: an interruption is no fault of the engine, so last_fault_ stays
      // as it was and no standard error is quoted.
      failure->problem = "the run was interrupted";
      return false;
    case ChildProcess::Read::kResponse:
      break;
  }
  // Read by the rule of every line (lines.h): what ends it goes, a control byte in it is a fault.
  const std::size_t bad = io::tidy_line(line);
  log_.write('<', *line);
  // Keeps the first line of the answer, as send cleared the field; later lines do not replace it.
  if (failure->received.empty()) failure->received = printable(*line);
  if (bad == std::string::npos) return true;
  return fail(Fault::kAnswer, "a malformed line: " + io::control_byte_text(*line, bad), failure);
}

std::string ProtocolEngine::ended(const char* stream, Failure* failure) {
  // An engine whose stream closed is usually on its way out: its last words, then its end.
  process_->drain_errors(kLastWordsSeconds);
  process_->wait_for_exit(kEndGraceSeconds);
  // Read after the wait, as the exit description is, so that both tell how the process ended if it
  // did so within the grace time.
  failure->stopped_from_outside = process_->stopped_by_request();
  const std::string how = process_->exit_description();
  // Compared with the exact text that ChildProcess gives for a live process: the two must change
  // together.
  return how == "still running"
             ? std::string("the engine closed its ") + stream + " (it still runs)"
             : "the engine ended (" + how + ")";
}

bool ProtocolEngine::refused(Failure* failure) {
  return fail(Fault::kAnswer, "the engine refused", failure);
}

bool ProtocolEngine::malformed(Failure* failure, const char* problem) {
  return fail(Fault::kAnswer, problem, failure);
}

bool ProtocolEngine::unknown_setting(Failure* failure, const std::string& problem) {
  return fail(Fault::kSetting, problem, failure);
}

bool ProtocolEngine::fail(Fault fault, const std::string& problem, Failure* failure) {
  last_fault_ = fault;
  failure->problem = problem;
  // A timed-out engine is still running: what it wrote so far is all there is to show.
  if (fault != Fault::kEnded) process_->drain_errors(0);
  const std::vector<std::string> tail = process_->error_tail();
  if (!tail.empty()) {
    failure->problem += "; its last lines on standard error:";
    for (const std::string& line : tail) {
      std::string shown = printable(line);
      // Measured after escaping, so the limit holds for what is shown: a line of 250 characters
      // becomes its first 200 and "...".
      if (shown.size() > kErrorTailLineChars) {
        shown.replace(kErrorTailLineChars, std::string::npos, "...");
      }
      failure->problem += " '" + shown + "'";
    }
  }
  return false;
}

std::string ProtocolEngine::command_line() const {
  std::string line;
  for (const std::string& word : settings_.argv) line += (line.empty() ? "" : " ") + word;
  return line;
}

std::string ProtocolEngine::given_as(Protocol protocol) const {
  for (const ProtocolName& known : kProtocols) {
    if (known.protocol != protocol) continue;
    // A keyed engine gets "proto=gtp", another one "'gtp:prog -x'". The numbered protocol has an
    // empty prefix, so its advice is the bare command in quotes.
    std::string text = settings_.keyed ? "proto=" : "'";
    text += settings_.keyed ? known.name : known.prefix;
    if (!settings_.keyed) text.append(command_line()).push_back('\'');
    return text;
  }
  return "";
}

std::string ProtocolEngine::likely_cause() const {
  // Goes by the latest fault since start; a later success does not clear it.
  switch (last_fault_) {
    case Fault::kEnded:
      return "it ended before it answered: check its command line (what it wrote on standard "
             "error, if anything, is shown above)";
    case Fault::kTimeout:
      return "it did not answer: it may not flush its answers, or wait for another protocol; " +
             protocol_advice();
    case Fault::kTooLong:
    case Fault::kAnswer:
      return protocol_advice();
    case Fault::kSetting:
      return "an option.NAME= word names an option the engine does not have: give it its "
             "options by the names it lists";
    case Fault::kNone:
      break;
  }
  return "";
}
