// The command ids, their handlers and the command loop.
#include "main.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "Vesk.h"
#include "commands.h"
#include "gtp.h"
#include "move_choice.h"
#include "nboard.h"
#include "pattern_eval.h"
#include "player.h"
#include "search.h"
#include "selectivity.h"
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

enum class LineRead { kLine, kTooLong, kHasNul, kEndOfInput };

// Reads one line into `line` (at most kLineSize - 1 characters, terminated) and echoes its raw
// bytes to `echo`. The line feed is consumed but not stored; the rest of an overlong line is
// consumed and echoed too, so it never runs as a line of its own. A NUL byte would cut the line
// short unseen, so such a line is reported instead.
LineRead read_line(std::FILE* in, std::FILE* echo, char* line) {
  int length = 0;
  bool too_long = false;
  bool has_nul = false;
  int c;
  while ((c = std::getc(in)) != EOF && c != '\n') {
    has_nul = has_nul || c == '\0';
    if (length < kLineSize - 1) {
      line[length++] = static_cast<char>(c);
      continue;
    }
    if (!too_long) std::fwrite(line, 1, static_cast<std::size_t>(length), echo);
    too_long = true;
    std::putc(c, echo);
  }
  if (!too_long) std::fwrite(line, 1, static_cast<std::size_t>(length), echo);
  if (c == '\n') std::putc('\n', echo);
  line[length] = '\0';
  if (c == EOF && length == 0) return LineRead::kEndOfInput;
  if (too_long) return LineRead::kTooLong;
  if (has_nul) return LineRead::kHasNul;
  // Controllers on some systems end lines with a carriage return too.
  if (length > 0 && line[length - 1] == '\r') line[length - 1] = '\0';
  return LineRead::kLine;
}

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

  for (;;) {
    const LineRead status = read_line(in, err, read);
    if (status == LineRead::kEndOfInput) break;

    const int count = status == LineRead::kLine ? split_words(read, tokens, kMaxTokens) : 0;
    if (status == LineRead::kLine && count == 0) {
      // A blank line only gets its echo.
      std::fflush(err);
      continue;
    }

    // Why the line cannot run, if it cannot.
    const char* problem = nullptr;
    const bool has_id = status == LineRead::kLine && read_int(tokens[0], &id);
    if (status == LineRead::kTooLong) {
      problem = "line too long";
    } else if (status == LineRead::kHasNul) {
      problem = "NUL byte in line";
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

int usage() {
  std::fprintf(
      stderr,
      "usage: vesk [--gtp | --nboard | --ugi] [--level N] [--weights FILE] [--threads N] [--hash "
      "MB]\n"
      "            [--selectivity P] [--statistics FILE]\n"
      "  --gtp           speak the Go Text Protocol instead of the numbered commands\n"
      "  --nboard        speak the NBoard protocol of Othello GUIs\n"
      "  --ugi           speak UGI, the protocol of game-agnostic match runners\n"
      "  --level N       genmove strength, %d (random, the default) to %d; with --nboard,\n"
      "                  the search depth until the GUI sets one; with --ugi, the Level\n"
      "                  option's default\n"
      "  --weights FILE  evaluate with the weights of FILE (from vesk-train), not the\n"
      "                  built-in ones\n"
      "  --threads N     search on N threads, 1 (the default, every search the same) to %d\n"
      "  --hash MB       the search's table in megabytes, 1 to %d (default %zu)\n"
      "  --selectivity P cut the midgame search at confidence P%%: 73, 87, 95, 98, 99, or\n"
      "                  100 for no cuts (default: %d on a clock, 100 without)\n"
      "  --statistics F  the selectivity statistics of F (from vesk-mpc), not the\n"
      "                  built-in ones\n",
      kRandomLevel, kMaxLevel, kMaxThreads, kMaxHashMegabytes,
      search::TranspositionTable::kDefaultMegabytes,
      selectivity::kConfidencePercent[kClockSelectivity]);
  return 2;
}

// The number N of an option, or -1 when N is not a plain number from `least` to `most`.
int parse_number(const char* text, int least, int most) {
  int number = -1;
  const bool digits_only = text[0] != '\0' && text[std::strspn(text, "0123456789")] == '\0';
  return digits_only && read_int(text, &number) && number >= least && number <= most ? number : -1;
}

// The confidence level of `text`, a percent of selectivity::kConfidencePercent, or -1.
int parse_selectivity(const char* text) {
  const int percent = parse_number(text, 0, selectivity::kConfidencePercent.back());
  const auto* found = std::find(selectivity::kConfidencePercent.begin(),
                                selectivity::kConfidencePercent.end(), percent);
  return found == selectivity::kConfidencePercent.end()
             ? -1
             : static_cast<int>(found - selectivity::kConfidencePercent.begin());
}

}  // namespace

int main(int argc, char** argv) {
  bool gtp = false;
  bool nboard = false;
  bool ugi = false;
  int selectivity_level = kSelectivityByClock;
  int level = kRandomLevel;
  int threads = 1;
  int hash_megabytes = static_cast<int>(search::TranspositionTable::kDefaultMegabytes);
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--gtp") == 0) {
      gtp = true;
    } else if (std::strcmp(argv[k], "--nboard") == 0) {
      nboard = true;
    } else if (std::strcmp(argv[k], "--ugi") == 0) {
      ugi = true;
    } else if (std::strcmp(argv[k], "--level") == 0 && k + 1 < argc) {
      level = parse_number(argv[++k], kRandomLevel, kMaxLevel);
      if (level < 0) return usage();
    } else if (std::strcmp(argv[k], "--threads") == 0 && k + 1 < argc) {
      threads = parse_number(argv[++k], 1, kMaxThreads);
      if (threads < 0) return usage();
    } else if (std::strcmp(argv[k], "--hash") == 0 && k + 1 < argc) {
      hash_megabytes = parse_number(argv[++k], 1, kMaxHashMegabytes);
      if (hash_megabytes < 0) return usage();
    } else if (std::strcmp(argv[k], "--selectivity") == 0 && k + 1 < argc) {
      const int confidence = parse_selectivity(argv[++k]);
      if (confidence < 0) return usage();
      selectivity_level = confidence;
      set_selectivity(confidence);
    } else if (std::strcmp(argv[k], "--statistics") == 0 && k + 1 < argc) {
      if (std::string error; !selectivity::use_statistics_file(argv[++k], &error)) {
        std::fprintf(stderr, "vesk: --statistics %s\n", error.c_str());
        return 1;
      }
    } else if (std::strcmp(argv[k], "--weights") == 0 && k + 1 < argc) {
      if (std::string error; !pattern_eval::use_weights_file(argv[++k], &error)) {
        std::fprintf(stderr, "vesk: --weights %s\n", error.c_str());
        return 1;
      }
    } else {
      return usage();
    }
  }
  if (gtp + nboard + ugi > 1) return usage();
  set_search_resources(threads, static_cast<std::size_t>(hash_megabytes));
  // An engine that will search reads its weights before the first command, not on its first
  // move's time; level 0 never needs them.
  if (nboard || ugi || level != kRandomLevel) pattern_eval::prepare();
  if (gtp) return run_gtp_loop(stdin, stdout, level);
  if (nboard) return run_nboard_loop(stdin, stdout, level);
  if (ugi) return run_ugi_loop(stdin, stdout, {level, threads, hash_megabytes, selectivity_level});
  return RunCommandLoop(stdin, stdout, stderr, level);
}
#endif
