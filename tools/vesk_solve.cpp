// vesk-solve FILE: solves every endgame problem of FILE exactly and reports each solve, checked
// against the move values the file gives.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>

#include "notation.h"
#include "problem.h"
#include "search.h"

namespace {

search::TranspositionTable table;

double per_second(std::uint64_t count, double seconds) {
  return seconds > 0 ? static_cast<double>(count) / seconds : 0.0;
}

// How the solve compares with the values given: "-" when none are, else "ok" or what is wrong.
std::string verdict(const Problem& problem, const search::Result& result) {
  if (problem.values.empty()) return "-";
  const int best = best_value(problem);
  if (result.score != best) return "WRONG: expected " + std::to_string(best);
  for (const MoveValue& value : problem.values) {
    if (value.square == result.move) {
      return value.score == best ? "ok" : "WRONG: the move is worth " + std::to_string(value.score);
    }
  }
  return result.move == kPass ? "ok" : "WRONG: the move has no value given";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vesk-solve FILE\n");
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::fprintf(stderr, "vesk-solve: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%5s %4s %6s %12s %9s %12s  %s\n", "line", "move", "score", "nodes", "seconds",
              "nodes/s", "check");
  int line_number = 0;
  int solved = 0;
  int wrong = 0;
  std::uint64_t total_nodes = 0;
  double total_seconds = 0;
  std::string line;
  while (std::getline(file, line)) {
    ++line_number;
    if (line.find_first_not_of(" \r") == std::string::npos) continue;
    Problem problem;
    const std::string problem_error = parse_problem(line, &problem);
    if (!problem_error.empty()) {
      std::fprintf(stderr, "vesk-solve: %s:%d: %s\n", argv[1], line_number, problem_error.c_str());
      return 1;
    }
    const auto begin = std::chrono::steady_clock::now();
    const search::Result result = search::solve(problem.position, &table);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string check = verdict(problem, result);
    char move_text[kMoveTextSize];
    write_move(result.move, kPassWord, move_text);
    wrong += check.starts_with("WRONG") ? 1 : 0;
    ++solved;
    total_nodes += result.nodes;
    total_seconds += seconds;
    std::printf("%5d %4s %+6d %12" PRIu64 " %9.3f %12.0f  %s\n", line_number, move_text,
                result.score, result.nodes, seconds, per_second(result.nodes, seconds),
                check.c_str());
    std::fflush(stdout);
  }
  std::printf("%d positions, %d wrong, %" PRIu64 " nodes, %.3f s, %.0f nodes/s\n", solved, wrong,
              total_nodes, total_seconds, per_second(total_nodes, total_seconds));
  return wrong == 0 ? 0 : 1;
}
