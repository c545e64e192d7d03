// The command ids, their handlers and the command loop.
#include "main.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Vesk.h"
#include "commands.h"
#include "engine_options.h"
#include "gtp.h"
#include "lines.h"
#include "move_choice.h"
#include "nboard.h"
#include "options.h"
#include "pattern_eval.h"
#include "player.h"
#include "search.h"
#include "selectivity.h"
#include "standard_output.h"
#include "ugi.h"

namespace {

// Indexed by command id.
constexpr auto functions = [] {
  std::array<Handler, kCommandCount> table{};
  for (const Command& command : kCommands) table[command.id] = command.handler;
  return table;
}();

// Size of the line buffers: a line holds at most 1023 characters besides its line feed.
constexpr int kLineSize = 1024;

// The command id, the command name and the argument slots.
constexpr int kMaxTokens = 2 + kArgumentSlots;

// Frames the response line into `output` and returns its length: "=id", "?id", or "?" for a line
// with no usable id, then " text" when the text is not empty, then the line feed.
int frame(char* output, bool isFailed, const int* id, const char* text) {
  int length = 0;
  output[length++] = isFailed ? '?' : '=';
  if (id != nullptr) length += write_int(*id, output + length);
  if (text[0] != '\0') {
    output[length++] = ' ';
    // Room is left for the id, the space and the line feed.
    const std::size_t room = kLineSize - 2 - static_cast<std::size_t>(length);
    const void* end = std::memchr(text, '\0', room);
    const std::size_t size =
        end ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : room;
    std::memcpy(output + length, text, size);
    length += static_cast<int>(size);
  }
  output[length++] = '\n';
  return length;
}

}  // namespace

int RunCommandLoop(std::FILE* in, std::FILE* out, std::FILE* err, int level) {
  char read[kLineSize];
  char write[kResponseSize];
  char output[kLineSize];
  char* tokens[kMaxTokens];
  const char* data[kArgumentSlots];
  int id = 0;
  bool isFailed;
  Vesk vesk(out, err, level);
  // A controller that skips reset_board still plays from the start position with a seeded
  // generator, as if a silent reset had run.
  vesk.Init_Othello(o);
  std::srand(clock_seed());

  std::string line;
  for (;;) {
    // The line's bytes are echoed as they come, the rest of an overlong one too.
    std::size_t bad = 0;
    const io::LineRead status = io::read_line(in, kLineSize - 1, &line, &bad, err);
    if (status == io::LineRead::kEnd) break;
    std::memcpy(read, line.data(), std::min(line.size(), std::size_t{kLineSize - 1}));
    read[std::min(line.size(), std::size_t{kLineSize - 1})] = '\0';

    const int count = status == io::LineRead::kLine ? split_words(read, tokens, kMaxTokens) : 0;
    if (status == io::LineRead::kLine && count == 0) {
      // A blank line only gets its echo.
      std::fflush(err);
      continue;
    }

    // Why the line cannot run, if it cannot.
    const char* problem = nullptr;
    const bool has_id = status == io::LineRead::kLine && read_int(tokens[0], &id);
    if (status == io::LineRead::kTooLong) {
      problem = "line too long";
    } else if (status == io::LineRead::kMalformed) {
      problem = io::malformed_line_text(line, bad);
    } else if (!has_id || id < 0 || id >= kCommandCount) {
      problem = "unknown command";
    } else if (count > kMaxTokens) {
      problem = "too many arguments";
    }

    write[0] = '\0';
    if (problem != nullptr) {
      isFailed = true;
      std::strcpy(write, problem);
    } else {
      // Slots the line does not reach are null, so a handler can tell a missing argument.
      for (int slot = 0; slot < kArgumentSlots; ++slot) {
        data[slot] = slot + 2 < count ? tokens[slot + 2] : nullptr;
      }
      isFailed = (vesk.*functions[id])(data, write);
    }

    const auto length =
        static_cast<std::size_t>(frame(output, isFailed, has_id ? &id : nullptr, write));
    std::fwrite(output, 1, length, out);
    std::fwrite(output, 1, length, err);
    std::fflush(out);
    std::fflush(err);
    if (problem == nullptr && id == QUIT) break;
  }
  std::fflush(out);
  std::fflush(err);
  return 0;
}

#ifndef VESK_NO_MAIN
namespace {

constexpr const char* kProgram = "vesk";

}  // namespace

int main(int argc, char** argv) {
  EngineCommandLine settings;
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(engine_program(&settings), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  if (settings.protocols_given > 1) {
    return io::usage_error(kProgram,
                           "--gtp, --nboard and --ugi each choose the protocol: give one");
  }
  std::string error;
  if (!settings.weights.empty() && !pattern_eval::use_weights_file(settings.weights, &error)) {
    return io::run_failure(kProgram, "--weights " + error);
  }
  if (!settings.statistics.empty() &&
      !selectivity::use_statistics_file(settings.statistics, &error)) {
    return io::run_failure(kProgram, "--statistics " + error);
  }
  if (settings.confidence >= 0) set_selectivity(settings.confidence);
  // A table the system cannot give is refused here, not at the first search in mid-game.
  if (!set_search_resources(settings.threads, static_cast<std::size_t>(settings.hash_megabytes))) {
    return io::run_failure(kProgram, "--hash " + std::to_string(settings.hash_megabytes) +
                                         ": the system gives no table of that many megabytes");
  }
  // An engine that will search reads its weights before the first command, not on its first
  // move's time; level 0 never needs them.
  if (settings.protocol == FrontEnd::kNboard || settings.protocol == FrontEnd::kUgi ||
      settings.level != kRandomLevel) {
    pattern_eval::prepare();
  }
  int status = 0;
  switch (settings.protocol) {
    case FrontEnd::kGtp:
      status = run_gtp_loop(stdin, stdout, settings.level);
      break;
    case FrontEnd::kNboard:
      status = run_nboard_loop(stdin, stdout, settings.level);
      break;
    case FrontEnd::kUgi:
      status = run_ugi_loop(stdin, stdout,
                            {settings.level, settings.threads, settings.hash_megabytes,
                             settings.confidence >= 0 ? settings.confidence : kSelectivityByClock});
      break;
    case FrontEnd::kNumbered:
      status = RunCommandLoop(stdin, stdout, stderr, settings.level);
      break;
  }
  return io::finish_standard_output(kProgram, status);
}
#endif
