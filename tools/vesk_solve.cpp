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
#include <string>
#include <thread>
#include <vector>

#include "file_reader.h"
#include "kernel_option.h"
#include "lines.h"
#include "notation.h"
#include "options.h"
#include "pattern_eval.h"
#include "printable.h"
#include "problem.h"
#include "search.h"
#include "selectivity.h"
#include "standard_output.h"
#include "time_control.h"
#include "tool_options.h"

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

constexpr const char* kProgram = "vesk-solve";
// A problem is a line of some eighty bytes: this holds millions of them.
constexpr std::size_t kMostProblemBytes = 256 * 1024 * 1024;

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
bool read_problems(const std::string& path, std::int64_t budget_ms, std::vector<Problem>* problems,
                   std::vector<int>* line_numbers) {
  std::string text, error;
  if (!io::read_file(path, kMostProblemBytes, "a file of problems", &text, &error)) {
    io::run_failure(kProgram, error);
    return false;
  }
  int line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    const std::size_t bad = io::tidy_line(&line);
    Problem problem;
    if (bad != std::string::npos) {
      error = io::control_byte_text(line, bad);
    } else if (line.find_first_not_of(' ') == std::string::npos) {
      continue;
    } else {
      error = parse_problem(line, &problem);
    }
    const int empties = empty_squares(problem.position);
    if (error.empty() && !search::solve_fits_budget(empties, budget_ms)) {
      int most = 0;
      while (search::solve_fits_budget(most + 1, budget_ms)) ++most;
      error = std::to_string(empties) + " empty squares are too many to solve within the time " +
              "limit (at most " + std::to_string(most) + ")";
    }
    if (!error.empty()) {
      io::run_failure(kProgram, printable(path) + ":" + std::to_string(line_number) + ": " + error);
      return false;
    }
    problems->push_back(problem);
    line_numbers->push_back(line_number);
  }
  if (problems->empty()) {
    io::run_failure(kProgram, io::shown_path(path) + " holds no problem to solve");
    return false;
  }
  return true;
}

// What the solves of a file add up to.
struct Totals {
  int wrong_scores = 0;
  int wrong_moves = 0;
  int unsolved = 0;
  std::uint64_t nodes = 0;
  double seconds = 0;

  bool all_right() const { return wrong_scores == 0 && wrong_moves == 0 && unsolved == 0; }
};

// What each thread of a solve did, for --verbose: "threads 2: nodes 1200000 1100000, idle 0.000
// 0.012 s".
std::string threads_text(const std::vector<search::ThreadReport>& threads) {
  std::string nodes = "nodes";
  std::string idle = ", idle";
  for (const search::ThreadReport& thread : threads) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, " %.3f", thread.idle_seconds);
    nodes += ' ';
    nodes += std::to_string(thread.nodes);
    idle += seconds;
  }
  std::string text = "threads ";
  text += std::to_string(threads.size());
  text += ": ";
  return text + nodes + idle + " s";
}

// Solves `problem` (of line `line_number`) on `table` and prints its line, after a line for each
// selective level on the way and before a line of the threads' figures with `verbose`; adds it to
// `totals`.
void solve_one(const Problem& problem, int line_number, search::SolveLimits limits, bool verbose,
               search::TranspositionTable* table, Totals* totals) {
  const auto begin = std::chrono::steady_clock::now();
  const std::string empties = std::to_string(empty_squares(problem.position));
  // The selective levels' guesses, with the nodes so far of the thread that finished each first.
  if (verbose) {
    limits.on_level = [&](const search::LevelReport& level) {
      if (level.confidence == selectivity::kConfidencePercent[selectivity::kExact]) return;
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
      const std::string depth = empties + "@" + std::to_string(level.confidence) + "%";
      std::printf("%5d %8s %4s %6s %9.3f %13" PRIu64 " %12.0f\n", line_number, depth.c_str(),
                  move_text(level.move, kPassWord).c_str(),
                  score_text(limits.goal, level.score).c_str(), seconds, level.nodes,
                  per_second(level.nodes, seconds));
      std::fflush(stdout);
    };
  }
  // Each thread's nodes and idle seconds, printed below the position's line.
  std::string thread_line;
  if (verbose) {
    limits.on_threads = [&](const std::vector<search::ThreadReport>& threads) {
      thread_line = threads_text(threads);
    };
  }
  const search::Result result = search::solve(problem.position, table, limits);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  totals->nodes += result.nodes;
  totals->seconds += seconds;
  std::string verdict = "time limit";
  std::string line;
  if (result.exact) {
    const Check checked = check(problem, limits.goal, result);
    totals->wrong_scores += checked == Check::kWrongScore ? 1 : 0;
    totals->wrong_moves += checked == Check::kWrongMove ? 1 : 0;
    verdict = check_text(checked, problem, limits.goal, result);
    line = moves_text(search::principal_variation(problem.position, result.move, *table));
  } else {
    ++totals->unsolved;
  }
  // Every solve ends exact: the whole depth at full confidence.
  const std::string depth = empties + "@100%";
  std::printf("%5d %8s %4s %6s %9.3f %13" PRIu64 " %12.0f  %-6s %s\n", line_number, depth.c_str(),
              result.exact ? move_text(result.move, kPassWord).c_str() : "-",
              result.exact ? score_text(limits.goal, result.score).c_str() : "?", seconds,
              result.nodes, per_second(result.nodes, seconds), verdict.c_str(), line.c_str());
  if (!thread_line.empty()) std::printf("%5d %s\n", line_number, thread_line.c_str());
  std::fflush(stdout);
}

// The table's size: as given, or by the file's deepest problem.
int table_megabytes(const SolveSettings& settings, const std::vector<Problem>& problems) {
  if (settings.hash_megabytes != 0) return settings.hash_megabytes;
  int deepest = 0;
  for (const Problem& problem : problems) {
    deepest = std::max(deepest, empty_squares(problem.position));
  }
  return default_hash_megabytes(deepest);
}

// Installs the files the options name; false with a message when one cannot be used.
bool use_files(const SolveSettings& settings, std::string* error) {
  if (!settings.statistics.empty() &&
      !selectivity::use_statistics_file(settings.statistics, error)) {
    *error = "--statistics " + *error;
    return false;
  }
  if (!settings.weights.empty() && !pattern_eval::use_weights_file(settings.weights, error)) {
    *error = "--weights " + *error;
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  SolveSettings settings;
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(solve_program(&settings), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  const search::SolveLimits& limits = settings.limits;
  std::string error;
  if (!use_files(settings, &error)) return io::run_failure(kProgram, error);
  if (limits.kernel != Kernel::kAuto && resolve_kernel(limits.kernel) != limits.kernel) {
    return io::run_failure(kProgram, std::string("this processor cannot run the ") +
                                         kernel_name(limits.kernel) + " kernel");
  }
  std::vector<Problem> problems;
  std::vector<int> line_numbers;
  if (!read_problems(operands[0], limits.budget_ms, &problems, &line_numbers)) {
    return io::kExitFailure;
  }
  const int hash_megabytes = table_megabytes(settings, problems);
  search::TranspositionTable table(static_cast<std::size_t>(hash_megabytes));
  if (!table.reserve()) {
    return io::run_failure(kProgram, "--hash " + std::to_string(hash_megabytes) +
                                         ": the system gives no table of that many megabytes");
  }
  // The evaluation that orders the moves and the table's memory are ready before the first solve
  // is timed.
  pattern_eval::prepare();
  table.clear();

  std::printf("%5s %8s %4s %6s %9s %13s %12s  %-6s %s\n", "line", "depth", "move", "score",
              "seconds", "nodes", "nodes/s", "check", "principal variation");
  Totals totals;
  for (std::size_t k = 0; k < problems.size(); ++k) {
    solve_one(problems[k], line_numbers[k], limits, settings.verbose, &table, &totals);
  }
  std::printf("%zu positions, %d wrong scores, %d wrong moves, ", problems.size(),
              totals.wrong_scores, totals.wrong_moves);
  if (limits.budget_ms != search::kNoBudget) {
    std::printf("%d over the time limit, ", totals.unsolved);
  }
  std::printf("%" PRIu64 " nodes, %.3f s, %.0f nodes/s, %d threads, %d MB, %s kernel\n",
              totals.nodes, totals.seconds, per_second(totals.nodes, totals.seconds),
              limits.threads, hash_megabytes, kernel_name(resolve_kernel(limits.kernel)));
  return io::finish_standard_output(kProgram, totals.all_right() ? 0 : io::kExitFailure);
}
