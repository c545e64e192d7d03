// vesk-perft [--kernel portable|simd|avx512|auto] [--divide] DEPTH [MOVES]: counts the move tree of
// a position and reports the speed of the rule code.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_option.h"
#include "notation.h"
#include "numbers.h"
#include "options.h"
#include "perft.h"
#include "printable.h"
#include "standard_output.h"
#include "tool_options.h"

namespace {

// Plays an optional move list from the start position, then times one count of leaves to the
// requested depth. The command line is settled first, then the position, then the kernel, so a bad
// argument ends the run before the clock starts. With --divide the root moves are expanded here
// and perft counts below each; otherwise perft takes the whole tree.
constexpr const char* kProgram = "vesk-perft";

// Prints the count under each move of `position`, one line each, as "d3 1234" or "pass 1234",
// and returns their sum.
std::uint64_t divide(const Othello& position, int depth, Kernel kernel) {
  // A finished game or zero depth is itself one leaf, and no move line is printed; this also keeps
  // depth - 1 below from going negative.
  if (depth == 0 || position.game_over) return 1;
  std::uint64_t total = 0;
  const bool pass = must_pass(position);
  // A pass has no square, so a single placeholder bit makes the loop run exactly once; its square
  // number is never played or printed.
  U64 moves = pass ? square_bit(0) : position.legal;
  // Clearing the lowest set bit visits squares in ascending order: 0b1010 gives square 1, then 3.
  for (; moves != 0; moves &= moves - 1) {
    const int square = std::countr_zero(moves);
    Othello child = position;
    play(&child, pass ? kPass : square, kernel);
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
  PerftSettings settings;
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(perft_program(&settings), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  int depth = 0;
  std::string error;
  if (!io::read_option_number("DEPTH", operands[0], 0, PerftSettings::kMaxDepth, &depth, &error)) {
    return io::usage_error(kProgram, error);
  }
  Othello position = kStartPosition;
  if (operands.size() > 1) {
    if (const char* bad = play_move_list(&position, operands[1].c_str())) {
      return io::usage_error(kProgram, "MOVES: '" + printable(std::string(bad).substr(0, 2)) +
                                           "' in '" + printable(operands[1]) +
                                           "' is not a legal move here");
    }
  }
  Kernel kernel = settings.kernel;
  // An explicitly named kernel must resolve to itself, or the speed reported would belong to
  // another one; only auto accepts whatever is resolved.
  if (kernel != Kernel::kAuto && resolve_kernel(kernel) != kernel) {
    return io::run_failure(
        kProgram, std::string("this processor cannot run the ") + kernel_name(kernel) + " kernel");
  }
  kernel = resolve_kernel(kernel);

  const auto begin = std::chrono::steady_clock::now();
  // With --divide, the time spent printing move lines falls inside the measured interval.
  const std::uint64_t leaves =
      settings.divide ? divide(position, depth, kernel) : perft(position, depth, kernel);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();

  std::printf("perft %d %" PRIu64 "\n", depth, leaves);
  // A zero interval prints 0.0 instead of dividing by zero; 5,000,000 leaves in 0.5 s print 10.0.
  std::printf("%.3f s, %.1f million leaves/s, %s kernel\n", seconds,
              seconds > 0 ? static_cast<double>(leaves) / seconds / 1e6 : 0.0, kernel_name(kernel));
  return io::finish_standard_output(kProgram, 0);
}
