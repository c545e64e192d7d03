// Feeds arbitrary bytes to the GTP loop and checks that it answers in whole, well-formed answers:
// each starts with "=" or "?", holds no empty line, and ends with one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtp.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "GTP answers broken: %s\n", what);
    std::abort();
  }
}

void check_answers(const std::string& out) {
  std::size_t begin = 0;
  while (begin < out.size()) {
    const std::size_t end = out.find("\n\n", begin);
    require(end != std::string::npos, "every answer ends with an empty line");
    require(out[begin] == '=' || out[begin] == '?', "an answer starts with = or ?");
    begin = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  std::FILE* out = open_memstream(&text, &length);
  if (in == nullptr || out == nullptr) return 0;
  run_gtp_loop(in, out);
  std::fclose(in);
  std::fclose(out);
  check_answers(std::string(text, length));
  std::free(text);
  return 0;
}
