// vesk-solve [--wld] [--verbose] [--estimate E] [--presearch E] [--time-limit SECONDS]
// [--threads N] [--hash MB] [--kernel K] [--statistics FILE] [--weights FILE] FILE: solves every
// endgame problem of FILE and reports each solve as engine authors compare them (depth and
// confidence, move, score, time, nodes, speed, principal variation), checked against the move
// values the file gives.
#include <algorithm>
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
#include <thread>
#include <vector>

#include "kernel_option.h"
#include "notation.h"
#include "pattern_eval.h"
#include "problem.h"
#include "search.h"
#include "selectivity.h"
#include "time_control.h"

namespace {

// The table's default size follows the file's deepest problem: a table that fits the processor's
// cache answers small problems fastest, while deep ones lose nodes in it (measured on the standard
// sets: 16 MB is the fastest up to 26 empty squares on average, a 24-square problem takes 35% more
// nodes in 32 MB than in 256 MB). kSmallHashMegabytes up to kSmallProblemEmpties, twice as much for
// every two squares more, at most kLargeHashMegabytes.
constexpr int kSmallHashMegabytes = 16;
constexpr int kSmallProblemEmpties = 20;
constexpr int kLargeHashMegabytes = 1024;

int default_hash_megabytes(int deepest_empties) {
  int megabytes = kSmallHashMegabytes;
  for (int empties = kSmallProblemEmpties + 2;
       empties <= deepest_empties && megabytes < kLargeHashMegabytes; empties += 2) {
    megabytes *= 2;
  }
  return megabytes;
}
constexpr int kMaxHashMegabytes = 1 << 20;

int default_threads() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u,
                                     static_cast<unsigned>(search::kMaxThreads)));
}

// Beyond a day a limit means none, and the milliseconds stay well inside their type.
constexpr double kMaxTimeLimit = 86400;

int usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "vesk-solve: %s\n", message);
  std::fprintf(stderr,
               "usage: vesk-solve [--wld] [--verbose] [--estimate E] [--presearch E]\n"
               "                  [--time-limit SECONDS] [--threads N] [--hash MB] [--kernel K]\n"
               "                  [--statistics FILE] [--weights FILE] FILE\n"
               "  FILE             one problem a line: 64 squares (X, O or -), a space, the side\n"
               "                   to move (X or O), optionally '; MOVE:SCORE' values to check\n"
               "  --wld            only whether the side to move wins, draws or loses\n"
               "  --verbose        a line for each selective level on the way too (24@95%%)\n"
               "  --estimate E     from E empty squares on, start the exact search from a\n"
               "                   search at the lowest confidence level (default: %d)\n"
               "  --presearch E    from E empty squares on, search at each selective\n"
               "                   confidence level before the exact one (default: never)\n"
               "                   E: a number of empty squares from 0 to %d, or never\n"
               "  --time-limit S   give up a position after S seconds (decimals allowed), and\n"
               "                   refuse a file with a position too large for that limit\n"
               "  --threads N      search on N threads, 1 to %d (default: every core, here %d)\n"
               "  --hash MB        the transposition table in megabytes, 1 to %d (default:\n"
               "                   %d for problems up to %d empty squares, twice as much for\n"
               "                   every two more, at most %d)\n"
               "  --kernel K       rule code to use: %s\n"
               "                   (default auto: the fastest this processor runs)\n"
               "  --statistics F   the selectivity statistics of F (from vesk-mpc), not the\n"
               "                   built-in ones\n"
               "  --weights F      order the moves by the evaluation weights of F (from\n"
               "                   vesk-train), not the built-in ones\n",
               search::kEstimateEmpties, kSquareCount, search::kMaxThreads, default_threads(),
               kMaxHashMegabytes, kSmallHashMegabytes, kSmallProblemEmpties, kLargeHashMegabytes,
               kKernelWords);
  return 2;
}

// Reads a whole number from `least` to `most`.
bool read_count(const char* text, int least, int most, int* count) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < least || value > most) return false;
  *count = static_cast<int>(value);
  return true;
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

// How a solve compares with the values given.
enum class Check { kNoValues, kRight, kWrongScore, kWrongMove };

// A win/draw/loss solve is right when its outcome and its move's outcome are the best one's. A
// wrong score counts before a wrong move.
Check check(const Problem& problem, search::Goal goal, const search::Result& result) {
  if (problem.values.empty()) return Check::kNoValues;
  const bool wld = goal == search::Goal::kWinLossDraw;
  const int best = wld ? sign(best_value(problem)) : best_value(problem);
  if (result.score != best) return Check::kWrongScore;
  for (const MoveValue& value : problem.values) {
    if (value.square == result.move) {
      return (wld ? sign(value.score) : value.score) == best ? Check::kRight : Check::kWrongMove;
    }
  }
  return result.move == kPass ? Check::kRight : Check::kWrongMove;
}

// What the check says: "-" when no values are given, "ok", or what is wrong.
std::string check_text(Check verdict, const Problem& problem, search::Goal goal,
                       const search::Result& result) {
  switch (verdict) {
    case Check::kNoValues:
      return "-";
    case Check::kRight:
      return "ok";
    case Check::kWrongScore:
      return "WRONG: expected " + score_text(goal, best_value(problem));
    case Check::kWrongMove:
      break;
  }
  for (const MoveValue& value : problem.values) {
    if (value.square == result.move)
      return "WRONG: the move is worth " + score_text(goal, value.score);
  }
  return "WRONG: the move has no value given";
}

// The moves as text, passes included, separated by spaces.
std::string moves_text(const std::vector<int>& moves) {
  std::string text;
  for (int move : moves) {
    if (!text.empty()) text += ' ';
    text += move_text(move, kPassWord);
  }
  return text;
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

// Reads a number of empty squares from which a solve does something: 0 to 64, or never.
bool read_empties(const char* text, int* empties) {
  if (std::strcmp(text, "never") == 0) {
    *empties = search::kNeverEmpties;
    return true;
  }
  return read_count(text, 0, kSquareCount, empties);
}

}  // namespace

int main(int argc, char** argv) {
  search::SolveLimits limits;
  limits.threads = default_threads();
  int hash_megabytes = 0;  // none given
  bool verbose = false;
  const char* path = nullptr;
  for (int k = 1; k < argc; ++k) {
    if (std::strcmp(argv[k], "--wld") == 0) {
      limits.goal = search::Goal::kWinLossDraw;
    } else if (std::strcmp(argv[k], "--verbose") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[k], "--presearch") == 0 ||
               std::strcmp(argv[k], "--estimate") == 0) {
      const std::string option = argv[k];
      int* empties = option == "--presearch" ? &limits.presearch_empties : &limits.estimate_empties;
      if (k + 1 >= argc || !read_empties(argv[++k], empties)) {
        return usage((option + " takes empty squares from 0 to " + std::to_string(kSquareCount) +
                      ", or never")
                         .c_str());
      }
    } else if (std::strcmp(argv[k], "--statistics") == 0) {
      if (k + 1 >= argc) return usage("--statistics takes a file");
      if (std::string error; !selectivity::use_statistics_file(argv[++k], &error)) {
        std::fprintf(stderr, "vesk-solve: --statistics %s\n", error.c_str());
        return 1;
      }
    } else if (std::strcmp(argv[k], "--weights") == 0) {
      if (k + 1 >= argc) return usage("--weights takes a file");
      if (std::string error; !pattern_eval::use_weights_file(argv[++k], &error)) {
        std::fprintf(stderr, "vesk-solve: --weights %s\n", error.c_str());
        return 1;
      }
    } else if (std::strcmp(argv[k], "--time-limit") == 0) {
      double seconds = 0;
      if (k + 1 >= argc || !read_seconds(argv[++k], &seconds)) {
        return usage("--time-limit takes a number of seconds above 0, at most a day");
      }
      limits.budget_ms = std::llround(seconds * kMsPerSecond);
    } else if (std::strcmp(argv[k], "--threads") == 0) {
      if (k + 1 >= argc || !read_count(argv[++k], 1, search::kMaxThreads, &limits.threads)) {
        return usage(
            ("--threads takes a number from 1 to " + std::to_string(search::kMaxThreads)).c_str());
      }
    } else if (std::strcmp(argv[k], "--hash") == 0) {
      if (k + 1 >= argc || !read_count(argv[++k], 1, kMaxHashMegabytes, &hash_megabytes)) {
        return usage(
            ("--hash takes megabytes from 1 to " + std::to_string(kMaxHashMegabytes)).c_str());
      }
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
  if (hash_megabytes == 0) {
    int deepest = 0;
    for (const Problem& problem : problems) {
      deepest = std::max(deepest, empty_squares(problem.position));
    }
    hash_megabytes = default_hash_megabytes(deepest);
  }
  search::TranspositionTable table(static_cast<std::size_t>(hash_megabytes));
  if (!table.reserve()) {
    std::fprintf(stderr,
                 "vesk-solve: --hash %d: the system gives no table of that many megabytes\n",
                 hash_megabytes);
    return 1;
  }
  // The evaluation that orders the moves and the table's memory are ready before the first solve
  // is timed.
  pattern_eval::prepare();
  table.clear();

  std::printf("%5s %8s %4s %6s %9s %13s %12s  %-6s %s\n", "line", "depth", "move", "score",
              "seconds", "nodes", "nodes/s", "check", "principal variation");
  int wrong_scores = 0;
  int wrong_moves = 0;
  int unsolved = 0;
  std::uint64_t total_nodes = 0;
  double total_seconds = 0;
  for (std::size_t k = 0; k < problems.size(); ++k) {
    const Problem& problem = problems[k];
    const auto begin = std::chrono::steady_clock::now();
    const std::string empties = std::to_string(empty_squares(problem.position));
    // The selective levels' guesses, with the nodes and time of the solving thread so far.
    if (verbose) {
      limits.on_level = [&](const search::LevelReport& level) {
        if (level.confidence == selectivity::kConfidencePercent[selectivity::kExact]) return;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        const std::string depth = empties + "@" + std::to_string(level.confidence) + "%";
        std::printf("%5d %8s %4s %6s %9.3f %13" PRIu64 " %12.0f\n", line_numbers[k], depth.c_str(),
                    move_text(level.move, kPassWord).c_str(),
                    score_text(limits.goal, level.score).c_str(), seconds, level.nodes,
                    per_second(level.nodes, seconds));
        std::fflush(stdout);
      };
    }
    const search::Result result = search::solve(problem.position, &table, limits);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    total_nodes += result.nodes;
    total_seconds += seconds;
    std::string verdict = "time limit";
    std::string line;
    if (result.exact) {
      const Check checked = check(problem, limits.goal, result);
      wrong_scores += checked == Check::kWrongScore ? 1 : 0;
      wrong_moves += checked == Check::kWrongMove ? 1 : 0;
      verdict = check_text(checked, problem, limits.goal, result);
      line = moves_text(search::principal_variation(problem.position, result.move, table));
    } else {
      ++unsolved;
    }
    // Every solve ends exact: the whole depth at full confidence.
    const std::string depth = empties + "@100%";
    std::printf("%5d %8s %4s %6s %9.3f %13" PRIu64 " %12.0f  %-6s %s\n", line_numbers[k],
                depth.c_str(), result.exact ? move_text(result.move, kPassWord).c_str() : "-",
                result.exact ? score_text(limits.goal, result.score).c_str() : "?", seconds,
                result.nodes, per_second(result.nodes, seconds), verdict.c_str(), line.c_str());
    std::fflush(stdout);
  }
  std::printf("%zu positions, %d wrong scores, %d wrong moves, ", problems.size(), wrong_scores,
              wrong_moves);
  if (limits.budget_ms != search::kNoBudget) std::printf("%d over the time limit, ", unsolved);
  std::printf("%" PRIu64 " nodes, %.3f s, %.0f nodes/s, %d threads, %d MB, %s kernel\n",
              total_nodes, total_seconds, per_second(total_nodes, total_seconds), limits.threads,
              hash_megabytes, kernel_name(resolve_kernel(limits.kernel)));
  return wrong_scores == 0 && wrong_moves == 0 && unsolved == 0 ? 0 : 1;
}
