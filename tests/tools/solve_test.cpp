// vesk-solve and its problem files: the reader refuses malformed lines with the reason, and the
// tool reports every problem, checks the values a file gives and refuses what it cannot solve.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_run.h"
#include "notation.h"
#include "problem.h"
#include "rules.h"

namespace {

TEST(ProblemTest, RefusesMalformedLines) {
  const std::string squares(kSquareCount, '-');
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"X", "expected 64 squares, a space and the side to move"},
      {squares + "X", "expected 64 squares, a space and the side to move"},
      {"XX-x" + squares.substr(4) + " X", "square d1 holds 'x', not X, O or -"},
      {squares + " B", "the side to move must be X or O"},
      {squares + " X 12", "after the side to move, expected '; MOVE:SCORE' values or nothing"},
      {squares + " X; A1+3", "unreadable move value ' A1+3'"},
      {squares + " X; Z9:+3", "unreadable move value ' Z9:+3'"},
      {"XO" + squares.substr(2) + " X; c1:+64; d1:+2",
       "a value for d1, which is no legal move here"},
      {"XO" + squares.substr(2) + " X; c1:+64; C1:+2", "two values for c1"},
      {"XO" + squares.substr(2) + " X; c1:+2; c1:+64", "two values for c1"},
  };
  for (const auto& c : cases) {
    Problem problem;
    EXPECT_EQ(parse_problem(c.line, &problem), c.error) << c.line;
  }
  Problem problem;
  ASSERT_EQ(parse_problem("OX" + squares.substr(2) + " O; c1:+64;\r", &problem), "");
  EXPECT_EQ(problem.position.ply_count, 1);
  EXPECT_FALSE(problem.position.game_over);
  ASSERT_EQ(problem.values.size(), 1u);
  EXPECT_EQ(problem.values[0].square, 2);
  EXPECT_EQ(best_value(problem), 64);
  ASSERT_EQ(parse_problem(squares + " X", &problem), "");
  EXPECT_TRUE(problem.position.game_over);
}

// A file for vesk-solve in the test's working directory, removed when the test ends.
class ProblemFile {
 public:
  ProblemFile(const std::string& name, const std::string& text) : path_(name) {
    std::ofstream(path_) << text;
  }
  ~ProblemFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(SolveToolTest, ReportsEveryProblemAndChecksTheValues) {
  for (const bool wld : {false, true}) {
    std::vector<std::string> argv = {VESK_SOLVE, "--hash", "16", VESK_TEST_DATA "/endgame.obf"};
    if (wld) argv.insert(argv.begin() + 1, "--wld");
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> checked = lines_starting(run.out, "    ");
    ASSERT_EQ(checked.size(), 4u) << run.out;
    for (const std::string& line : checked) {
      EXPECT_NE(line.find("@100% "), std::string::npos) << line;
      EXPECT_NE(line.find("  ok "), std::string::npos) << line;
    }
    EXPECT_NE(run.out.find("4 positions, 0 wrong scores, 0 wrong moves, "), std::string::npos)
        << run.out;
    // The file's first position is won by 32 discs with g8, its third lost by 8.
    EXPECT_NE(checked[0].find(wld ? "   g8    win " : "   g8    +32 "), std::string::npos)
        << checked[0];
    EXPECT_NE(checked[2].find(wld ? "   loss " : "     -8 "), std::string::npos) << checked[2];
    // Each principal variation starts with its line's move and plays out from the position (the
    // third has two best moves, which threads storing at once once gave a line of the other).
    std::ifstream file(VESK_TEST_DATA "/endgame.obf");
    for (const std::string& checked_line : checked) {
      std::istringstream columns(checked_line);
      std::string number, depth, move;
      columns >> number >> depth >> move;
      const std::string line = checked_line.substr(checked_line.find("  ok ") + 5);
      const std::size_t start = line.find_first_not_of(' ');
      ASSERT_NE(start, std::string::npos) << checked_line;
      EXPECT_TRUE(line.substr(start).starts_with(move + " ")) << checked_line;
      Problem problem;
      std::string text;
      std::getline(file, text);
      ASSERT_EQ(parse_problem(text, &problem), "");
      Othello position = problem.position;
      // A move list leaves the passes out.
      std::istringstream words(line.substr(start));
      std::string moves;
      for (std::string word; words >> word;) {
        if (word != kPassWord) moves += word;
      }
      EXPECT_EQ(play_move_list(&position, moves.c_str()), nullptr) << moves;
    }
  }
}

// --verbose follows each position's line with its threads' figures: one count of nodes and one
// of idle seconds per thread, the nodes adding up to the position's.
TEST(SolveToolTest, VerboseShowsEachThreadsNodesAndIdleTime) {
  const EngineRun run = run_program(
      {VESK_SOLVE, "--verbose", "--threads", "3", "--hash", "16", VESK_TEST_DATA "/endgame.obf"},
      "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::getline(lines, line);  // the heading
  int positions = 0;
  while (std::getline(lines, line) && line.find("@100% ") != std::string::npos) {
    ++positions;
    std::istringstream solved(line);
    std::string number, depth, move, score, seconds;
    std::uint64_t nodes = 0;
    solved >> number >> depth >> move >> score >> seconds >> nodes;
    std::string figures;
    ASSERT_TRUE(std::getline(lines, figures)) << run.out;
    std::istringstream threads(figures);
    std::string figures_number, word, count, nodes_word;
    threads >> figures_number >> word >> count >> nodes_word;
    EXPECT_EQ(figures_number, number) << figures;
    EXPECT_EQ(word + " " + count + " " + nodes_word, "threads 3: nodes") << figures;
    std::uint64_t sum = 0;
    for (int k = 0; k < 3; ++k) {
      std::string thread_nodes;
      threads >> thread_nodes;
      sum += std::stoull(thread_nodes);
    }
    EXPECT_EQ(sum, nodes) << line << "\n" << figures;
    std::string idle_word;
    threads >> idle_word;
    EXPECT_EQ(idle_word, "idle") << figures;
    for (int k = 0; k < 3; ++k) {
      double idle = -1;
      threads >> idle;
      EXPECT_GE(idle, 0) << figures;
    }
    std::string unit, rest;
    threads >> unit;
    EXPECT_EQ(unit, "s") << figures;
    EXPECT_FALSE(threads >> rest) << figures;
  }
  EXPECT_EQ(positions, 4) << run.out;
}

TEST(SolveToolTest, CountsWrongScoresAndWrongMovesApart) {
  std::ifstream known(VESK_TEST_DATA "/endgame.obf");
  std::string first;
  std::getline(known, first);
  const std::string position = first.substr(0, first.find(';'));
  // g8 is worth +32: a file that says +30 for it makes the score wrong; one that says g2 is
  // worth more makes the move wrong. The order of the values does not matter.
  const ProblemFile file("solve-wrong.obf", position + "; G8:+30; G2:+12\n" + position +
                                                "; G2:+32; G8:+12\n" + position +
                                                "; G2:+12; G8:+32\n");
  const EngineRun run =
      run_program({VESK_SOLVE, "--threads", "1", "--hash", "16", file.path()}, "");
  EXPECT_EQ(run.exit_status, 1) << run.err;
  const std::vector<std::string> lines = lines_starting(run.out, "    ");
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_NE(lines[0].find("  WRONG: expected +30"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("  WRONG: the move is worth +12"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("  ok "), std::string::npos) << lines[2];
  EXPECT_NE(run.out.find("3 positions, 1 wrong scores, 1 wrong moves, "), std::string::npos)
      << run.out;
}

TEST(SolveToolTest, RefusesWhatItCannotSolveBeforeSolvingAnything) {
  std::ifstream known(VESK_TEST_DATA "/endgame.obf");
  std::string first;
  std::getline(known, first);
  // The start position: 60 empty squares.
  const std::string start = std::string(27, '-') + "OX------XO" + std::string(27, '-') + " X";
  const ProblemFile bad_line("solve-bad-line.obf", first + "\n\n" + start.substr(1) + "\n");
  const ProblemFile too_large("solve-too-large.obf", first + "\n" + start + "\n");
  const ProblemFile blank("solve-blank.obf", "\n \n");
  const ProblemFile escape("solve-escape.obf", std::string(1, '\x1b').append(first, 1));
  // A mark of UTF-8 text at the start takes the place of a1 and two squares more.
  const ProblemFile mark("solve-mark.obf", std::string("\xef\xbb\xbf").append(first, 3));
  const ProblemFile twice("solve-twice.obf",
                          first.substr(0, first.find(';')) + "; G8:+12; G8:+32\n");
  const ScratchDir directory;
  const struct {
    std::vector<std::string> args;
    int status;
    std::string error;
  } cases[] = {
      {{bad_line.path()},
       1,
       "vesk-solve: solve-bad-line.obf:3: expected 64 squares, a space and the side to move\n"},
      {{"--time-limit", "5", too_large.path()},
       1,
       "vesk-solve: solve-too-large.obf:2: 60 empty squares are too many to solve within the "
       "time limit (at most 23)\n"},
      {{"missing.obf"},
       1,
       "vesk-solve: 'missing.obf': cannot read it (No such file or directory)\n"},
      {{blank.path()}, 1, "vesk-solve: 'solve-blank.obf' holds no problem to solve\n"},
      {{directory.path()},
       1,
       "vesk-solve: " + quoted(directory.path()) + ": it is a directory, not a file of problems\n"},
      {{"/dev/zero"}, 1, "vesk-solve: '/dev/zero': it is a device, not a file of problems\n"},
      {{"--statistics", directory.path(), blank.path()},
       1,
       "vesk-solve: --statistics " + quoted(directory.path()) +
           ": it is a directory, not a statistics file\n"},
      {{escape.path()},
       1,
       "vesk-solve: solve-escape.obf:1: column 1 holds the byte \\x1b, which is no text\n"},
      {{mark.path()}, 1, "vesk-solve: solve-mark.obf:1: square a1 holds '\\xef', not X, O or -\n"},
      {{twice.path()}, 1, "vesk-solve: solve-twice.obf:1: two values for g8\n"},
      {{"--time-limit", "0", too_large.path()},
       2,
       "vesk-solve: --time-limit takes a number of seconds above 0, at most a day, not '0'\n"},
      {{"--fast", too_large.path()}, 2, "vesk-solve: unknown option '--fast'\n"},
      {{"--threads", "0", too_large.path()},
       2,
       "vesk-solve: --threads takes a number from 1 to 64, not '0'\n"},
      {{"--hash", "2x", too_large.path()},
       2,
       "vesk-solve: --hash takes a number from 1 to 1048576, not '2x'\n"},
      {{"--estimate", "sometimes", too_large.path()},
       2,
       "vesk-solve: --estimate takes empty squares from 0 to 64, or never, not 'sometimes'\n"},
      {{"--presearch", "65", too_large.path()},
       2,
       "vesk-solve: --presearch takes empty squares from 0 to 64, or never, not '65'\n"},
      {{too_large.path(), blank.path()},
       2,
       "vesk-solve: too many arguments, from 'solve-blank.obf' on\n"},
      {{}, 2, "vesk-solve: needs FILE\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VESK_SOLVE};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, c.status) << c.error;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(c.error)) << run.err;
  }
}

// A table the system cannot give (here under 4 GB of address space) is refused before any solve,
// naming the option, rather than with std::bad_alloc when the table is first written.
TEST(SolveToolTest, RefusesATableTheSystemCannotGive) {
  if (!kAddressSpaceCanBeLimited) {
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
  }
  constexpr long kSmallMachineKilobytes = 4L << 20;
  const EngineRun run = run_program(
      with_address_space_limit({VESK_SOLVE, "--hash", "8192", VESK_TEST_DATA "/endgame.obf"},
                               kSmallMachineKilobytes),
      "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "vesk-solve: --hash 8192: the system gives no table of that many megabytes\n");
}

}  // namespace
