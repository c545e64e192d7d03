// The --level option of the real executable: its genmove answers are the moves the search picks
// in process, in either protocol and on a clock, and anything but a level in range is refused.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_run.h"
#include "notation.h"
#include "player.h"
#include "rules.h"

namespace {

constexpr Clock kNoClock{};

// Whole games of the real executable at a level against itself: every genmove names, on its
// trace line and in its answer, the move the search picks in process.
TEST(LevelOptionTest, GenmoveAnswersTheSearchedMove) {
  constexpr int kLevel = 2;
  ChildProcess engine;
  std::string error;
  ASSERT_TRUE(engine.start({VESK_BINARY, "--level", std::to_string(kLevel)}, &error)) << error;
  constexpr double kTimeout = 10;
  std::string response;
  std::vector<std::string> lines;
  Othello position = kStartPosition;
  while (!position.game_over) {
    lines.clear();
    ASSERT_TRUE(engine.send("12 genmove black"));
    ASSERT_EQ(engine.read_response(kTimeout, &response, &lines), ChildProcess::Read::kResponse);
    const int square = choose_move(position, kLevel, kNoClock);
    char text[kSquareTextLength + 1] = "-";
    if (square >= 0) {
      write_square(square, text);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), std::string("move ") + text);
    }
    ASSERT_EQ(response, std::string("=12 ") + text);
    ASSERT_TRUE(engine.send(std::string("10 move ") + text));
    ASSERT_EQ(engine.read_response(kTimeout, &response), ChildProcess::Read::kResponse);
    ASSERT_EQ(response, "=10");
    play(&position, square < 0 ? kPass : square);
  }
  ASSERT_TRUE(engine.send("5 quit"));
  ASSERT_EQ(engine.read_response(kTimeout, &response), ChildProcess::Read::kResponse);
  engine.stop();
  EXPECT_EQ(engine.exit_description(), "exited with status 0");
}

TEST(LevelOptionTest, GtpGenmoveAndClocksUseTheSearch) {
  char square[kSquareTextLength + 1];
  write_square(choose_move(kStartPosition, 3, kNoClock), square);
  const EngineRun gtp = run_program({VESK_BINARY, "--gtp", "--level", "3"}, "genmove b\n");
  EXPECT_EQ(gtp.out, std::string("= ") + square + "\n\n");

  // An empty clock still gets a legal move, in either protocol.
  const std::set<std::string> opening = {"d3", "c4", "f5", "e6"};
  const EngineRun numbered =
      run_program({VESK_BINARY, "--level", "10"}, "16 time_left black 0\n12 genmove black\n");
  ASSERT_TRUE(numbered.out.ends_with("\n")) << numbered.out;
  EXPECT_EQ(opening.count(numbered.out.substr(numbered.out.size() - 3, 2)), 1u) << numbered.out;
  const EngineRun timed =
      run_program({VESK_BINARY, "--level", "10", "--gtp"}, "time_left b 0 0\ngenmove b\n");
  ASSERT_EQ(timed.out.size(), std::string("= \n\n= d3\n\n").size()) << timed.out;
  EXPECT_EQ(opening.count(timed.out.substr(timed.out.size() - 4, 2)), 1u) << timed.out;
}

TEST(LevelOptionTest, RefusesAnythingButALevelInRange) {
  const struct {
    std::vector<std::string> args;
    std::string error;  // before "(vesk --help lists the options)"
  } cases[] = {
      {{"--level"}, "--level needs a value (N)"},
      {{"--level", "11"}, "--level takes a number from 0 to 10, not '11'"},
      {{"--level", "-1"}, "--level takes a number from 0 to 10, not '-1'"},
      {{"--level", "2x"}, "--level takes a number from 0 to 10, not '2x'"},
      {{"--levle", "3"}, "unknown option '--levle'"},
      {{"--depth", "2"}, "unknown option '--depth'"},
      {{"--\x1b[2J"}, "unknown option '--\\x1b[2J'"},
      {{"--threads", "0"}, "--threads takes a number from 1 to 64, not '0'"},
      {{"--threads", "65"}, "--threads takes a number from 1 to 64, not '65'"},
      {{"--hash", "0"}, "--hash takes a number from 1 to 65536, not '0'"},
      {{"--hash", "1M"}, "--hash takes a number from 1 to 65536, not '1M'"},
      {{"--selectivity"}, "--selectivity needs a value (P)"},
      {{"--selectivity", "90"}, "--selectivity takes 73, 87, 95, 98, 99 or 100, not '90'"},
      {{"--selectivity", "101"}, "--selectivity takes 73, 87, 95, 98, 99 or 100, not '101'"},
      {{"--selectivity", "95%"}, "--selectivity takes 73, 87, 95, 98, 99 or 100, not '95%'"},
      {{"--statistics"}, "--statistics needs a value (FILE)"},
      {{"--gtp", "--nboard"}, "--gtp, --nboard and --ugi each choose the protocol: give one"},
      {{"--nboard", "--ugi"}, "--gtp, --nboard and --ugi each choose the protocol: give one"},
      {{"level"}, "takes no arguments besides its options, not 'level'"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VESK_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const EngineRun run = run_program(argv, "1 name\n");
    EXPECT_EQ(run.exit_status, 2) << c.args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk: " + c.error + "\n(vesk --help lists the options)\n");
  }
  const EngineRun run = run_program(
      {VESK_BINARY, "--level", "10", "--threads", "2", "--hash", "1", "--selectivity", "73"},
      "1 name\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "=1 Vesk\n");
}

// 4 GB of address space: a table of 8192 MB cannot be had, one of 64 MB can.
constexpr long kSmallMachineKilobytes = 4L << 20;

// A table the system cannot give is refused when the engine starts, naming the option, rather
// than ending the first search (a game's worth of answers) with std::bad_alloc; a table that fits
// under the same limit plays as ever.
TEST(LevelOptionTest, RefusesATableTheSystemCannotGiveAtStartUp) {
  if (!kAddressSpaceCanBeLimited) {
    GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
  }
  const struct {
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {{"--level", "3", "--hash", "8192"}, "1 name\n2 genmove b\n"},
      {{"--gtp", "--hash", "8192"}, "genmove b\n"},
      {{"--nboard", "--hash", "8192"}, "nboard 2\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VESK_BINARY};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const EngineRun run =
        run_program(with_address_space_limit(argv, kSmallMachineKilobytes), c.input);
    EXPECT_EQ(run.exit_status, 1) << c.args[0];
    EXPECT_EQ(run.out, "") << c.args[0];
    EXPECT_EQ(run.err, "vesk: --hash 8192: the system gives no table of that many megabytes\n");
  }
  const EngineRun fits =
      run_program(with_address_space_limit({VESK_BINARY, "--gtp", "--level", "3", "--hash", "64"},
                                           kSmallMachineKilobytes),
                  "genmove b\n");
  EXPECT_EQ(fits.exit_status, 0) << fits.err;
  EXPECT_TRUE(fits.out.starts_with("= ")) << fits.out;
}

}  // namespace
