/*
 * Drives an engine process by sending one GTP command at a time and turning its answer into a
 * Status. After start(), every command but `quit` goes through exchange(), which also keeps the
 * command and the first answer line for messages. Each answer is read to its closing empty line
 * before the next command, or the leftover lines would be taken for the next answer.
 */
#include "gtp_engine.h"

#include <cctype>

#include "notation.h"
#include "rules.h"

namespace {

// How long the answer to `quit` is awaited before the process is stopped anyway.
constexpr double kQuitSeconds = 1;

// Engines on some systems end their lines with a carriage return too.
void drop_carriage_return(std::string* line) {
  if (!line->empty() && line->back() == '\r') line->pop_back();
}

// Removes spaces only; tabs stay.
std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

GtpEngine::Status failed_read(EngineProcess::Read read) {
  return read == EngineProcess::Read::kTimeout ? GtpEngine::Status::kTimeout
                                               : GtpEngine::Status::kClosed;
}

}  // namespace

bool GtpEngine::start(const std::vector<std::string>& argv, const std::string& error_log,
                      std::string* error) {
  return process_.start(argv, error_log, error);
}

// The old answer is cleared before sending, so after a timeout no message shows the answer to an
// earlier command.
GtpEngine::Status GtpEngine::exchange(const std::string& command, std::string* text) {
  last_command_ = command;
  last_answer_.clear();
  note('>', command);
  if (!process_.send(command)) return Status::kClosed;
  std::string line;
  const EngineProcess::Read first = process_.read_response(timeout_seconds_, &line);
  if (first != EngineProcess::Read::kResponse) return failed_read(first);
  drop_carriage_return(&line);
  note('<', line);
  last_answer_ = line;
  // Skips the status character and any id digits: "=12 D3" leaves "D3".
  std::size_t id_end = 1;
  while (id_end < line.size() && std::isdigit(static_cast<unsigned char>(line[id_end]))) ++id_end;
  *text = trimmed(line.substr(id_end));
  // The lines up to the empty one that ends every answer belong to it.
  for (;;) {
    // The timeout applies to each read anew, so an answer of many lines may take longer in total.
    const EngineProcess::Read more = process_.read_line(timeout_seconds_, &line);
    if (more != EngineProcess::Read::kResponse) return failed_read(more);
    drop_carriage_return(&line);
    note('<', line);
    // This test works only after the carriage return is dropped, else a line of "\r" would not end
    // the answer.
    if (line.empty()) break;
    *text += "\n" + line;
  }
  return last_answer_[0] == '=' ? Status::kOk : Status::kRefused;
}

void GtpEngine::note(char direction, const std::string& line) {
  // An empty std::function throws when called, so the log is optional only through this test.
  if (transcript_) transcript_(direction, line);
}

GtpEngine::Status GtpEngine::new_game() {
  std::string text;
  // A refused or failed `boardsize` is returned at once and `clear_board` is not sent.
  const Status status = exchange("boardsize " + std::to_string(kBoardSide), &text);
  return status == Status::kOk ? exchange("clear_board", &text) : status;
}

GtpEngine::Status GtpEngine::play(int side, int move) {
  char vertex[kMoveTextSize];
  write_move(move, kPassWord, vertex);
  std::string text;
  const Status status = exchange(std::string("play ") + kColourWords[side] + " " + vertex, &text);
  // Only a refusal is forgiven; a timeout or a closed engine on a pass is still reported.
  return status == Status::kRefused && move == kPass ? Status::kOk : status;
}

GtpEngine::Status GtpEngine::genmove(int side, int* move) {
  std::string text;
  const Status status = exchange(std::string("genmove ") + kColourWords[side], &text);
  if (status != Status::kOk) return status;
  return parse_move(text.c_str(), kPassWord, move) ? Status::kOk : Status::kMalformed;
}

GtpEngine::Status GtpEngine::name(std::string* name) { return exchange("name", name); }

// Does not use exchange(), as the wait here is the short one and its result changes nothing: the
// process is stopped either way.
void GtpEngine::quit() {
  last_command_ = "quit";
  note('>', last_command_);
  std::string line;
  if (process_.send(last_command_)) process_.read_response(kQuitSeconds, &line);
  process_.stop();
}
