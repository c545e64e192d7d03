// vesk-perft DEPTH: counts the move tree from the start position and reports its speed.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "perft.h"

namespace {

constexpr int kMaxDepth = 60;

int usage() {
  std::fprintf(stderr, "usage: vesk-perft DEPTH   (DEPTH from 0 to %d)\n", kMaxDepth);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int depth = 0;
  if (argc != 2 || !read_int(argv[1], &depth) || depth < 0 || depth > kMaxDepth) return usage();

  Vesk    rules;
  Othello start;
  rules.Init_Othello(&start);

  const auto          begin  = std::chrono::steady_clock::now();
  const std::uint64_t leaves = perft(rules, start, depth);
  const double        seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  std::printf("perft %d %" PRIu64 "\n", depth, leaves);
  std::printf("%.3f s, %.1f million leaves/s\n", seconds,
              seconds > 0 ? static_cast<double>(leaves) / seconds / 1e6 : 0.0);
  return 0;
}
