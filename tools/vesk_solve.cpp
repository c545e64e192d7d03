// vesk-solve [--wld] [--time-limit SECONDS] [--kernel K] FILE: solves every endgame problem of
// FILE and reports each solve, checked against the move values the file gives.
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kernel_option.h"
#include "notation.h"
#include "problem.h"
#include "search.h"
#include "time_control.h"

namespace {

search::TranspositionTable table;

// Beyond a day a limit means none, and the milliseconds stay well inside their type.
constexpr double kMaxTimeLimit = 86400;

int usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "vesk-solve: %s\n", message);
  std::fprintf(stderr,
               "usage: vesk-solve [--wld] [--time-limit SECONDS] [--kernel K] FILE\n"
               "  FILE             one problem a line: 64 squares (X, O or -), a space, the side\n"
               "                   to move (X or O), optionally '; MOVE:SCORE' values to check\n"
               "  --wld            only whether the side to move wins, draws or loses\n"
               "  --time-limit S   give up a position after S seconds (decimals allowed), and\n"
               "                   refuse a file with a position too large for that limit\n"
               "  --kernel K       rule code to use: %s\n"
               "                   (default auto: the fastest this processor runs)\n",
               kKernelWords);
  return 2;
}

// Reads a number of seconds above 0 and up to kMaxTimeLimit, written whole.
bool read_seconds(const char* text, double* seconds) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value > 0) || value > kMaxTimeLimit) return false;
  *seconds = value;
  return true;
}

double per_second(std::uint64_t count, double seconds) {
  return seconds > 0 ? static_cast<double>(count) / seconds : 0.0;
}

int sign(int score) { return (score > 0) - (score < 0); }

// What a score says, in the units of the goal: "+12", or "win", "draw", "loss".
std::string score_text(search::Goal goal, int score) {
  if (goal == search::Goal::kWinLossDraw) {
    static const char* const kOutcomes[] = {"loss", "draw", "win"};
    return kOutcomes[sign(score) + 1];
  }
  char text[kMaxIntDigits + 2];
  std::snprintf(text, sizeof text, "%+d", score);
  return text;
}

// How the solve compares with the values given: "-" when none are, else "ok" or what is wrong. A
// win/draw/loss solve is right when its outcome and its move's outcome are the best one's.
std::string verdict(const Problem& problem, search::Goal goal, const search::Result& result) {
  if (problem.values.empty()) return "-";
  const bool wld = goal == search::Goal::kWinLossDraw;
  const int best = wld ? sign(best_value(problem)) : best_value(problem);
  if (result.score != best) return "WRONG: expected " + score_text(goal, best_value(problem));
  for (const MoveValue& value : problem.values) {
    if (value.square == result.move) {
      const int worth = wld ? sign(value.score) : value.score;
      return worth == best ? "ok" : "WRONG: the move is worth " + score_text(goal, value.score);
    }
  }
  return result.move == kPass ? "ok" : "WRONG: the move has no value given";
}

int empty_squares(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

// The problems of `path` with their line numbers; on an unreadable line or a position the limit
// cannot solve, prints what is wrong and returns false.
bool read_problems(const char* path, std::int64_t budget_ms, std::vector<Problem>* problems,
                   std::vector<int>* line_numbers) {
  // A directory opens like an empty file on some systems: nothing to solve either way.
  if (std::filesystem::is_directory(path)) {
    std::fprintf(stderr, "vesk-solve: %s is a directory, not a file of problems\n", path);
    return false;
  }
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "vesk-solve: cannot read %s\n", path);
    return false;
  }
  int line_number = 0;
  std::string line;
  while (std::getline(file, line)) {
    ++line_number;
    if (line.find_first_not_of(" \r") == std::string::npos) continue;
    Problem problem;
    std::string error = parse_problem(line, &problem);
    const int empties = empty_squares(problem.position);
    if (error.empty() && !search::solve_fits_budget(empties, budget_ms)) {
      int most = 0;
      while (search::solve_fits_budget(most + 1, budget_ms)) ++most;
      error = std::to_string(empties) + " empty squares are too many to solve within the time " +
              "limit (at most " + std::to_string(most) + ")";
    }
    if (!error.empty()) {
      std::fprintf(stderr, "vesk-solve: %s:%d: %s\n", path, line_number, error.c_str());
      return false;
    }
    problems->push_back(problem);
    line_numbers->push_back(line_number);
  }
  if (file.bad()) {
    std::fprintf(stderr, "vesk-solve: cannot read %s\n", path);
    return false;
  }
  if (problems->empty()) {
    std::fprintf(stderr, "vesk-solve: %s holds no problem to solve\n", path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  search::SolveLimits limits;
  const char* path = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--wld") == 0) {
      limits.goal = search::Goal::kWinLossDraw;
    } else if (std::strcmp(argv[k], "--time-limit") == 0) {
      double seconds = 0;
      if (k + 1 >= argc || !read_seconds(argv[++k], &seconds)) {
        return usage("--time-limit takes a number of seconds above 0, at most a day");
      }
      limits.budget_ms = std::llround(seconds * kMsPerSecond);
    } else if (std::strcmp(argv[k], "--kernel") == 0) {
      if (k + 1 >= argc || !parse_kernel(argv[++k], &limits.kernel)) {
        return usage((std::string("--kernel takes ") + kKernelWords).c_str());
      }
    } else if (std::strcmp(argv[k], "--help") == 0) {
      usage(nullptr);
      return 0;
    } else if (argv[k][0] == '-' && argv[k][1] != '\0') {
      return usage((std::string("unknown option ") + argv[k]).c_str());
    } else if (path == nullptr) {
      path = argv[k];
    } else {
      return usage("one FILE only");
    }
  }
  if (path == nullptr) return usage(nullptr);
  if (limits.kernel != Kernel::kAuto && resolve_kernel(limits.kernel) != limits.kernel) {
    std::fprintf(stderr, "vesk-solve: this processor cannot run the %s kernel\n",
                 kernel_name(limits.kernel));
    return 1;
  }

  std::vector<Problem> problems;
  std::vector<int> line_numbers;
  if (!read_problems(path, limits.budget_ms, &problems, &line_numbers)) return 1;

  std::printf("%5s %4s %6s %12s %9s %12s  %s\n", "line", "move", "score", "nodes", "seconds",
              "nodes/s", "check");
  int wrong = 0;
  int unsolved = 0;
  std::uint64_t total_nodes = 0;
  double total_seconds = 0;
  for (std::size_t k = 0; k < problems.size(); ++k) {
    const Problem& problem = problems[k];
    const auto begin = std::chrono::steady_clock::now();
    const search::Result result = search::solve(problem.position, &table, limits);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    total_nodes += result.nodes;
    total_seconds += seconds;
    std::string check = "time limit";
    if (result.exact) {
      check = verdict(problem, limits.goal, result);
    } else {
      ++unsolved;
    }
    wrong += check.starts_with("WRONG") ? 1 : 0;
    std::printf("%5d %4s %6s %12" PRIu64 " %9.3f %12.0f  %s\n", line_numbers[k],
                result.exact ? move_text(result.move, kPassWord).c_str() : "-",
                result.exact ? score_text(limits.goal, result.score).c_str() : "?", result.nodes,
                seconds, per_second(result.nodes, seconds), check.c_str());
    std::fflush(stdout);
  }
  std::printf("%zu positions, %d wrong, ", problems.size(), wrong);
  if (limits.budget_ms != search::kNoBudget) std::printf("%d over the time limit, ", unsolved);
  std::printf("%" PRIu64 " nodes, %.3f s, %.0f nodes/s, %s kernel\n", total_nodes, total_seconds,
              per_second(total_nodes, total_seconds), kernel_name(resolve_kernel(limits.kernel)));
  return wrong == 0 && unsolved == 0 ? 0 : 1;
}
