// vesk-perft [--kernel portable|simd|avx512|auto] [--divide] DEPTH [MOVES]: counts the move tree of
// a position and reports the speed of the rule code.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel_option.h"
#include "notation.h"
#include "perft.h"

namespace {

constexpr int kMaxDepth = 60;

// Returns 2 so that a caller can report a bad argument and exit in one statement; --help passes
// null, which skips the message line, then ignores the 2 and exits with 0.
int usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "vesk-perft: %s\n", message);
  std::fprintf(
      stderr,
      "usage: vesk-perft [--kernel portable|simd|avx512|auto] [--divide] DEPTH [MOVES]\n"
      "  DEPTH            plies to count, 0 to %d\n"
      "  MOVES            count from the position after these moves, e.g. f5d6c3\n"
      "  --kernel K       rule code to use (default auto: the fastest this processor runs)\n"
      "  --divide         print the count under each first move\n",
      kMaxDepth);
  return 2;
}

// Prints the count under each move of `position`, one line each, as "d3 1234" or "pass 1234",
// and returns their sum.
std::uint64_t divide(const Othello& position, int depth, Kernel kernel) {
  // With nothing to divide, the position itself is the one leaf and no move line is printed.
  if (depth == 0 || position.game_over) return 1;
  std::uint64_t total = 0;
  const bool pass = must_pass(position);
  // When a pass is due there is no square to visit, so one placeholder bit makes the loop run
  // exactly once; its square is never played or printed.
  U64 moves = pass ? square_bit(0) : position.legal;
  // Each step clears the lowest set bit, so moves come out in rising square order: 0b10100 gives
  // square 2, then 4.
  for (; moves != 0; moves &= moves - 1) {
    const int square = std::countr_zero(moves);
    Othello child = position;
    play(&child, pass ? kPass : square, kernel);
    // Zeroed and one longer than a square's text, so it stays terminated for printf.
    char text[kSquareTextLength + 1] = "";
    if (!pass) write_square(square, text);
    const std::uint64_t leaves = perft(child, depth - 1, kernel);
    std::printf("%s %" PRIu64 "\n", pass ? "pass" : text, leaves);
    total += leaves;
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  Kernel kernel = Kernel::kAuto;
  bool divided = false;
  const char* depth_text = nullptr;
  const char* moves_text = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--kernel") == 0) {
      if (k + 1 >= argc) return usage("--kernel lacks its value");
      if (!parse_kernel(argv[++k], &kernel)) {
        return usage((std::string("--kernel takes ") + kKernelWords).c_str());
      }
    } else if (std::strcmp(argv[k], "--divide") == 0) {
      divided = true;
    } else if (std::strcmp(argv[k], "--help") == 0) {
      usage(nullptr);
      return 0;
    } else if (argv[k][0] == '-' && argv[k][1] != '\0') {
      // A negative depth such as -3 ends here too, while a lone "-" is taken as a positional
      // argument.
      return usage((std::string("unknown option ") + argv[k]).c_str());
    } else if (depth_text == nullptr) {
      depth_text = argv[k];
    } else if (moves_text == nullptr) {
      moves_text = argv[k];
    } else {
      return usage("too many arguments");
    }
  }
  int depth = 0;
  if (depth_text == nullptr || !read_int(depth_text, &depth) || depth < 0 || depth > kMaxDepth) {
    return usage(("DEPTH must be a number from 0 to " + std::to_string(kMaxDepth)).c_str());
  }
  // A named kernel that resolves to another one cannot run here. Auto is exempt, since it is meant
  // to resolve to something else.
  if (kernel != Kernel::kAuto && resolve_kernel(kernel) != kernel) {
    std::fprintf(stderr, "vesk-perft: this processor cannot run the %s kernel\n",
                 kernel_name(kernel));
    return 1;
  }
  // From here on the kernel is a concrete one, so the last line of output names what was really
  // used.
  kernel = resolve_kernel(kernel);

  Othello position = kStartPosition;
  if (moves_text != nullptr) {
    // A null result means the whole list was played; otherwise it points at the text that failed,
    // of which two characters at most are shown.
    if (const char* bad = play_move_list(&position, moves_text)) {
      std::fprintf(stderr, "vesk-perft: not a legal move here: %.2s\n", bad);
      return 1;
    }
  }

  // Setup stays outside the timing, but with --divide the printing of the move lines is inside it.
  const auto begin = std::chrono::steady_clock::now();
  const std::uint64_t leaves =
      divided ? divide(position, depth, kernel) : perft(position, depth, kernel);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  std::printf("perft %d %" PRIu64 "\n", depth, leaves);
  // A run too short for the clock reports a speed of 0.0 rather than dividing by zero; 3,000,000
  // leaves in 0.5 s print as 6.0.
  std::printf("%.3f s, %.1f million leaves/s, %s kernel\n", seconds,
              seconds > 0 ? static_cast<double>(leaves) / seconds / 1e6 : 0.0, kernel_name(kernel));
  return 0;
}
