// Feeds arbitrary bytes to the NBoard loop and checks that every line it writes is one the
// protocol knows, whole: "set myname", "pong N", "learned", "status ...", "nodestats N S",
// "=== MOVE[/EVAL/TIME]" and "search PV EVAL 0 DEPTH".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "nboard.h"
#include "notation.h"

namespace {

// Deeper searches of the boards the fuzzer makes up take seconds each; the protocol is the same
// at every depth, so inputs asking for more are skipped.
constexpr int kMaxFuzzDepth = 2;
constexpr const char* kSetDepth = "set depth";

void require(bool condition, const char* what, const std::string& line) {
  if (!condition) {
    std::fprintf(stderr, "NBoard output broken: %s: '%s'\n", what, line.c_str());
    std::abort();
  }
}

bool asks_too_deep(const std::string& input) {
  for (std::size_t at = input.find(kSetDepth); at != std::string::npos;
       at = input.find(kSetDepth, at + 1)) {
    int depth = 0;
    if (read_int(input.c_str() + at + std::char_traits<char>::length(kSetDepth), &depth) &&
        depth > kMaxFuzzDepth) {
      return true;
    }
  }
  return false;
}

void check_lines(const std::string& out) {
  static const std::regex kLine(
      "set myname Vesk|pong -?[0-9]+|learned|status( .*)?|nodestats [0-9]+ [0-9]+\\.[0-9]{2}|"
      "=== ([a-h][1-8]|PA)(/-?[0-9]+\\.[0-9]{2}/[0-9]+\\.[0-9]{2})?|"
      "search ([a-h][1-8]|PA)+ -?[0-9]+\\.[0-9]{2} 0 ([0-9]+|100%)");
  require(out.empty() || out.back() == '\n', "the last line is whole", out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    require(std::regex_match(line, kLine), "an unknown line", line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  if (asks_too_deep(input)) return -1;
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  std::FILE* out = open_memstream(&text, &length);
  if (in == nullptr || out == nullptr) return 0;
  run_nboard_loop(in, out);
  std::fclose(in);
  std::fclose(out);
  check_lines(std::string(text, length));
  std::free(text);
  return 0;
}
