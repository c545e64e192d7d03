// Selective search by Multi-ProbCut: the statistics file and its refusals, in process and through
// vesk-solve; solves through every confidence level that end exact whatever the levels guessed,
// against plain alpha-beta, on one and two threads; one thread deterministic with selectivity on;
// the midgame search's cuts.
#include "selectivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine_run.h"
#include "reference_search.h"
#include "search.h"

namespace {

using reference::exact_value;
using reference::random_positions;

// Statistics that trust the shallow search far beyond reason: the selective levels cut almost
// every node they test and guess wrong often, which the exact level must never show.
selectivity::Statistics reckless_statistics() {
  selectivity::Statistics reckless = selectivity::statistics();
  constexpr double kTinySigma = 0.01;
  for (auto& stage : reckless.midgame) {
    for (selectivity::Fit& fit : stage) fit.sigma = kTinySigma;
  }
  for (selectivity::Fit& fit : reckless.endgame) fit.sigma = kTinySigma;
  return reckless;
}

// The solves run with `statistics` in use, and the built-in ones again after.
class WithStatistics {
 public:
  explicit WithStatistics(const selectivity::Statistics& statistics) {
    selectivity::use_statistics(statistics);
  }
  ~WithStatistics() { selectivity::use_builtin_statistics(); }
  WithStatistics(const WithStatistics&) = delete;
  WithStatistics& operator=(const WithStatistics&) = delete;
};

// Limits that solve through every confidence level.
search::SolveLimits every_level() {
  search::SolveLimits limits;
  limits.presearch_empties = 0;
  return limits;
}

// Limits that solve at the lowest level and then exactly.
search::SolveLimits lowest_level_first() {
  search::SolveLimits limits;
  limits.estimate_empties = 0;
  return limits;
}

// A solve through every confidence level, with what each level reported.
struct LevelledSolve {
  search::Result result;
  std::vector<search::LevelReport> levels;
};

LevelledSolve solve_in_levels(const Othello& position, search::TranspositionTable* table,
                              int threads = 1, search::SolveLimits limits = every_level()) {
  LevelledSolve solve;
  limits.threads = threads;
  limits.on_level = [&](const search::LevelReport& level) { solve.levels.push_back(level); };
  solve.result = search::solve(position, table, limits);
  return solve;
}

std::vector<int> confidences(const std::vector<search::LevelReport>& levels) {
  std::vector<int> percents;
  for (const search::LevelReport& level : levels) percents.push_back(level.confidence);
  return percents;
}

const std::vector<int> kEveryLevel(selectivity::kConfidencePercent.begin(),
                                   selectivity::kConfidencePercent.end());

TEST(SelectiveSolveTest, EveryLevelOnTheWayThenTheExactScore) {
  search::TranspositionTable table(4);
  for (const bool reckless : {false, true}) {
    WithStatistics statistics(reckless ? reckless_statistics() : selectivity::statistics());
    int wrong_guesses = 0;
    for (int empty : {10, 11, 12}) {
      for (const Othello& position : random_positions(empty, 6, 500 + empty)) {
        SCOPED_TRACE(::testing::Message()
                     << (reckless ? "reckless, " : "") << empty << " empty, black "
                     << position.black << ", white " << position.white);
        const int value = exact_value(position);
        const LevelledSolve solve = solve_in_levels(position, &table);
        EXPECT_TRUE(solve.result.exact);
        EXPECT_EQ(solve.result.score, value);
        Othello after = position;
        ASSERT_NE(play(&after, solve.result.move), MoveResult::kRefused);
        EXPECT_EQ(-exact_value(after), value);
        EXPECT_EQ(confidences(solve.levels), kEveryLevel);
        EXPECT_EQ(solve.levels.back().score, value);
        EXPECT_EQ(solve.levels.back().move, solve.result.move);
        for (const search::LevelReport& level : solve.levels) {
          wrong_guesses += level.score != value ? 1 : 0;
        }
        // Without the selective levels: the same score, from another tree.
        const search::Result plain = search::solve(position, &table);
        EXPECT_EQ(plain.score, value);
        EXPECT_NE(plain.nodes, solve.result.nodes);
      }
    }
    // The reckless levels really did cut: some of their guesses were wrong.
    if (reckless) {
      EXPECT_GT(wrong_guesses, 0);
    }
  }
}

// The exact search that starts from the lowest level's guess, on one thread and two, with fits
// that guess well and fits that guess wildly: the exact score and a best move all the same.
TEST(SelectiveSolveTest, TheLowestLevelsGuessThenTheExactScore) {
  search::TranspositionTable table(4);
  const std::vector<int> lowest_then_exact = {selectivity::kConfidencePercent.front(), 100};
  for (const bool reckless : {false, true}) {
    WithStatistics statistics(reckless ? reckless_statistics() : selectivity::statistics());
    for (int threads : {1, 2}) {
      for (const Othello& position : random_positions(12, 4, 571 + threads)) {
        SCOPED_TRACE(::testing::Message()
                     << (reckless ? "reckless, " : "") << threads << " threads, black "
                     << position.black << ", white " << position.white);
        const int value = exact_value(position);
        const LevelledSolve solve =
            solve_in_levels(position, &table, threads, lowest_level_first());
        EXPECT_EQ(solve.result.score, value);
        EXPECT_EQ(confidences(solve.levels), lowest_then_exact);
        Othello after = position;
        ASSERT_NE(play(&after, solve.result.move), MoveResult::kRefused);
        EXPECT_EQ(-exact_value(after), value);
      }
    }
  }
  // Below the threshold, and by default below kEstimateEmpties, the exact level alone; asked for
  // every level as well, every level.
  const Othello position = random_positions(12, 1, 577).front();
  search::SolveLimits above = lowest_level_first();
  above.estimate_empties = 13;
  EXPECT_EQ(confidences(solve_in_levels(position, &table, 1, above).levels), std::vector<int>{100});
  EXPECT_EQ(confidences(solve_in_levels(position, &table, 1, search::SolveLimits{}).levels),
            std::vector<int>{100});
  search::SolveLimits both = lowest_level_first();
  both.presearch_empties = 0;
  EXPECT_EQ(confidences(solve_in_levels(position, &table, 1, both).levels), kEveryLevel);
}

// In the suite that the thread-sanitized build runs.
TEST(ParallelSearchTest, SolvesThroughEveryLevelOnTwoThreads) {
  search::TranspositionTable table(4);
  WithStatistics statistics(reckless_statistics());
  for (const Othello& position : random_positions(12, 4, 541)) {
    const LevelledSolve solve = solve_in_levels(position, &table, 2);
    EXPECT_EQ(solve.result.score, exact_value(position));
    EXPECT_EQ(confidences(solve.levels), kEveryLevel);
  }
  // Deep enough for the threads to meet in the table at every level.
  for (const Othello& position : random_positions(18, 2, 547)) {
    const search::Result alone = search::solve(position, &table);
    EXPECT_EQ(solve_in_levels(position, &table, 2).result.score, alone.score);
  }
}

TEST(SelectiveSolveTest, OneThreadIsDeterministicWithSelectivityOn) {
  search::TranspositionTable table(4);
  const std::vector<Othello> positions = random_positions(18, 2, 551);
  for (const Othello& position : positions) {
    const LevelledSolve first = solve_in_levels(position, &table);
    search::Limits limits;
    limits.depth = 7;
    limits.selectivity = 2;
    const search::Result searched = search::best_move(position, limits, &table);
    // Other searches in between leave other entries in the table.
    for (const Othello& other : positions) solve_in_levels(other, &table);
    const LevelledSolve again = solve_in_levels(position, &table);
    EXPECT_EQ(again.result.move, first.result.move);
    EXPECT_EQ(again.result.score, first.result.score);
    EXPECT_EQ(again.result.nodes, first.result.nodes);
    ASSERT_EQ(again.levels.size(), first.levels.size());
    for (std::size_t k = 0; k < first.levels.size(); ++k) {
      EXPECT_EQ(again.levels[k].score, first.levels[k].score);
      EXPECT_EQ(again.levels[k].nodes, first.levels[k].nodes);
    }
    const search::Result searched_again = search::best_move(position, limits, &table);
    EXPECT_EQ(searched_again.move, searched.move);
    EXPECT_EQ(searched_again.score, searched.score);
    EXPECT_EQ(searched_again.nodes, searched.nodes);
  }
}

// The midgame search cuts at a selective level, and cuts more the lower the level; at the exact
// level it searches as it always did.
TEST(SelectiveSearchTest, LowerConfidenceSearchesFewerNodes) {
  search::TranspositionTable table(4);
  std::uint64_t nodes[selectivity::kLevels + 1] = {};
  for (const Othello& position : random_positions(36, 8, 557)) {
    for (int level = 0; level <= selectivity::kExact; ++level) {
      search::Limits limits;
      limits.depth = 8;
      limits.selectivity = level;
      const search::Result result = search::best_move(position, limits, &table);
      EXPECT_NE(legal_squares(position) & square_bit(result.move), 0u);
      nodes[level] += result.nodes;
    }
  }
  EXPECT_LT(nodes[0], nodes[2]);
  EXPECT_LT(nodes[2], nodes[selectivity::kExact]);
}

// ---------------------------------------------------------------------------------------------
// The statistics file
// ---------------------------------------------------------------------------------------------

TEST(StatisticsFileTest, TheBuiltInSetReadsBackAsWritten) {
  const std::string text = selectivity::encode_statistics(selectivity::statistics());
  selectivity::Statistics read;
  std::string error;
  ASSERT_TRUE(selectivity::decode_statistics(text, &read, &error)) << error;
  EXPECT_EQ(selectivity::encode_statistics(read), text);
  // Each fit of a stage and depth asks a shallower search.
  for (int empties = 1; empties <= kSquareCount; ++empties) {
    for (int depth = selectivity::kMinDepth; depth <= selectivity::kMaxDepth + 2; ++depth) {
      const selectivity::Fit& fit = read.midgame_fit(empties, depth);
      EXPECT_LT(fit.shallow, depth);
      EXPECT_GT(fit.sigma, 0);
    }
  }
}

// `text` with its line `number` (from 1) replaced by `line`, or dropped when `line` is empty.
std::string with_line(const std::string& text, int number, const std::string& line) {
  std::size_t begin = 0;
  for (int k = 1; k < number; ++k) begin = text.find('\n', begin) + 1;
  const std::size_t end = text.find('\n', begin) + 1;
  return text.substr(0, begin) + (line.empty() ? "" : line + "\n") + text.substr(end);
}

TEST(StatisticsFileTest, RefusesForeignAndMalformedFiles) {
  const std::string good = selectivity::encode_statistics(selectivity::statistics());
  const std::string header = good.substr(0, good.find('\n'));
  const int last_line = static_cast<int>(std::count(good.begin(), good.end(), '\n'));
  const struct {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", "not a Vesk selectivity statistics file"},
      {"weights", "VESKEVAL\x01\x02", "not a Vesk selectivity statistics file"},
      {"another format", with_line(good, 1, "vesk-mpc 2 layout 00000000"),
       "a statistics file of another format (this engine reads format 1)"},
      {"another layout", with_line(good, 1, "vesk-mpc 1 layout 0badcafe"),
       "fitted for another evaluation layout (0badcafe; this engine: " + header.substr(18) + ")"},
      {"cut short", good.substr(0, good.size() / 2), "malformed: "},
      {"a line dropped", with_line(good, 2, ""),
       "malformed: no midgame fit for stage 0 depth 3 (cut short?)"},
      {"the last line dropped", with_line(good, last_line, ""),
       "malformed: no endgame fit for 60 empty squares (cut short?)"},
      {"a line twice", with_line(good, 3, "midgame 0 3 1 1 0 50"),
       "malformed: line 3: a second fit for the same stage and depth"},
      {"an unknown kind", with_line(good, 2, "opening 0 3 1 1 0 50"),
       "malformed: line 2: 'opening' is neither midgame nor endgame"},
      {"a stage beyond the last", with_line(good, 2, "midgame 15 3 1 1 0 50"),
       "malformed: line 2: no stage from 0 to 14 and depth from 3 to 30"},
      {"a shallow search as deep", with_line(good, 2, "midgame 0 3 3 1 0 50"),
       "malformed: line 2: the shallow depth is not below the deep one"},
      {"a negative deviation", with_line(good, 2, "midgame 0 3 1 1 0 -5"),
       "malformed: line 2: a slope or a deviation that is not positive"},
      {"no deviation", with_line(good, 2, "midgame 0 3 1 1 0"),
       "malformed: line 2: a fit needs four numbers"},
      {"a word after the fit", with_line(good, 2, "midgame 0 3 1 1 0 50 more"),
       "malformed: line 2: more than a fit on the line"},
      {"endgame too few empties", with_line(good, last_line, "endgame 9 2 0.03 0 5"),
       "malformed: line " + std::to_string(last_line) + ": no empty squares from 10 to 60"},
  };
  for (const auto& c : cases) {
    selectivity::Statistics read;
    std::string error;
    EXPECT_FALSE(selectivity::decode_statistics(c.text, &read, &error)) << c.what;
    EXPECT_TRUE(error.starts_with(c.error)) << c.what << ": " << error;
  }
  // A comment and blank lines are no fits.
  selectivity::Statistics read;
  std::string error;
  EXPECT_TRUE(
      selectivity::decode_statistics(with_line(good, 1, header + "\n# a comment\n"), &read, &error))
      << error;
}

// `position` as a line of a problem file.
std::string problem_line(const Othello& position) {
  std::string board;
  for (int square = 0; square < kSquareCount; ++square) {
    board += (position.black & square_bit(square))   ? 'X'
             : (position.white & square_bit(square)) ? 'O'
                                                     : '-';
  }
  return board + ((position.ply_count & 1) ? " O\n" : " X\n");
}

TEST(StatisticsFileTest, VeskAndVeskSolveReadAFileAndRefuseABadOne) {
  const ScratchDir dir;
  const std::string problem = dir.file("one.obf");
  write_file(problem, problem_line(random_positions(12, 1, 563).front()));
  const std::string good = selectivity::encode_statistics(selectivity::statistics());
  write_file(dir.file("good.mpc"), good);
  write_file(dir.file("foreign.mpc"), with_line(good, 1, "vesk-mpc 1 layout 0badcafe"));
  write_file(dir.file("cut.mpc"), good.substr(0, good.size() / 3));
  // What is no statistics file is refused by name, never read without end nor thrown about.
  std::filesystem::create_directory(dir.file("folder"));
  write_file(dir.file("long.mpc"), std::string(2 * 1024 * 1024, '#'));

  const EngineRun solved = run_program({VESK_SOLVE, "--statistics", dir.file("good.mpc"),
                                        "--threads", "1", "--hash", "4", "--verbose", problem},
                                       "");
  EXPECT_EQ(solved.exit_status, 0) << solved.err;
  EXPECT_NE(solved.out.find("12@100%"), std::string::npos) << solved.out;
  const EngineRun engine =
      run_program({VESK_BINARY, "--level", "3", "--statistics", dir.file("good.mpc")},
                  "1 name\n16 time_left black 5000\n12 genmove black\n");
  EXPECT_EQ(engine.exit_status, 0) << engine.err;
  EXPECT_TRUE(engine.out.starts_with("=1 Vesk\n")) << engine.out;
  EXPECT_NE(engine.out.find("\n=12 "), std::string::npos) << engine.out;
  for (const char* bad : {"foreign.mpc", "cut.mpc", "missing.mpc", "folder", "long.mpc"}) {
    for (const auto& [name, argv] :
         {std::pair<std::string, std::vector<std::string>>{
              "vesk-solve", {VESK_SOLVE, "--statistics", dir.file(bad), problem}},
          {"vesk", {VESK_BINARY, "--level", "10", "--statistics", dir.file(bad)}}}) {
      const EngineRun refused = run_program(argv, "1 name\n");
      EXPECT_EQ(refused.exit_status, 1) << name << " " << bad;
      EXPECT_EQ(refused.out, "") << name << " " << bad;
      std::string start = name + ": --statistics '";
      start += dir.file(bad) + "': ";
      EXPECT_TRUE(refused.err.starts_with(start)) << refused.err;
    }
  }
  // An endless stream on a pipe, under a bound on the memory the engine may take: refused once
  // past the longest statistics file, never read on until the memory runs out.
  if (kAddressSpaceCanBeLimited) {
    const EngineRun endless = run_program(
        {"/bin/sh", "-c",
         std::string("ulimit -v 2000000; yes | ") + VESK_BINARY + " --statistics /dev/stdin"},
        "");
    EXPECT_EQ(endless.exit_status, 1);
    EXPECT_EQ(
        endless.err,
        "vesk: --statistics '/dev/stdin': longer than a statistics file may be (at most 1 MB)\n");
  }
  for (const auto& [path, why] :
       {std::pair<std::string, std::string>{dir.file("folder"), "it is a directory"},
        {"/dev/zero", "it is a device"}}) {
    const EngineRun refused = run_program({VESK_BINARY, "--statistics", path}, "1 name\n");
    EXPECT_EQ(refused.exit_status, 1);
    std::string expected = "vesk: --statistics '";
    expected += path + "': " + why + ", not a statistics file\n";
    EXPECT_EQ(refused.err, expected);
  }
}

// --estimate E: from E empty squares on the exact line follows a guess at the lowest level, which
// --verbose shows; never, or a position below E, goes straight to the exact level.
TEST(SelectiveSolveTest, VeskSolveGuessesFromTheEmptySquaresGiven) {
  const ScratchDir dir;
  const std::string problem = dir.file("one.obf");
  write_file(problem, problem_line(random_positions(12, 1, 587).front()));
  const struct {
    const char* estimate;
    bool guessed;
  } cases[] = {{"12", true}, {"0", true}, {"13", false}, {"never", false}};
  for (const auto& c : cases) {
    const EngineRun run = run_program({VESK_SOLVE, "--threads", "1", "--hash", "4", "--verbose",
                                       "--estimate", c.estimate, problem},
                                      "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::size_t guess = run.out.find("12@73%");
    const std::size_t exact = run.out.find("12@100%");
    EXPECT_EQ(guess != std::string::npos, c.guessed) << c.estimate << "\n" << run.out;
    EXPECT_NE(exact, std::string::npos) << run.out;
    if (c.guessed) {
      EXPECT_LT(guess, exact) << run.out;
    }
    EXPECT_EQ(run.out.find("@87%"), std::string::npos) << run.out;
  }
}

}  // namespace
