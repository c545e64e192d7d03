// The match runner, through its executable, against real and misbehaving engines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_run.h"

namespace {

TEST(MatchTest, FiftyGamesBetweenTwoEnginesEndWithConsistentResults) {
  const EngineRun run = run_program({VESK_MATCH, "--games", "50", "--swap"}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> games = lines_starting(run.out, "game ");
  ASSERT_EQ(games.size(), 50u) << run.out;
  int decided = 0;
  int draws = 0;
  for (std::size_t k = 0; k < games.size(); ++k) {
    SCOPED_TRACE(games[k]);
    char black_player = 0, white_player = 0;
    int number = 0, black = 0, white = 0, used = 0;
    ASSERT_EQ(std::sscanf(games[k].c_str(), "game %d: black %c, white %c: Black %d White %d: %n",
                          &number, &black_player, &white_player, &black, &white, &used),
              5);
    EXPECT_EQ(number, static_cast<int>(k) + 1);
    // --swap: A plays Black in odd games.
    EXPECT_EQ(black_player, number % 2 == 1 ? 'A' : 'B');
    EXPECT_LE(black + white, 64);
    const std::string verdict = games[k].substr(static_cast<std::size_t>(used));
    if (black > white) {
      EXPECT_EQ(verdict, std::string("Black wins (") + black_player + ")");
    } else if (white > black) {
      EXPECT_EQ(verdict, std::string("White wins (") + white_player + ")");
    } else {
      EXPECT_EQ(verdict, "draw");
    }
    (black == white ? draws : decided)++;
  }
  const std::vector<std::string> tallies = lines_starting(run.out, "A: ");
  ASSERT_EQ(tallies.size(), 2u);  // the command line, then the tally
  int wins[2] = {}, losses[2] = {}, drawn[2] = {};
  ASSERT_EQ(std::sscanf(tallies[1].c_str(), "A: %d wins, %d losses, %d draws", &wins[0], &losses[0],
                        &drawn[0]),
            3);
  ASSERT_EQ(std::sscanf(lines_starting(run.out, "B: ")[1].c_str(),
                        "B: %d wins, %d losses, %d draws", &wins[1], &losses[1], &drawn[1]),
            3);
  EXPECT_EQ(wins[0] + wins[1], decided);
  EXPECT_EQ(wins[0], losses[1]);
  EXPECT_EQ(drawn[0], draws);
  EXPECT_EQ(drawn[1], draws);
}

TEST(MatchTest, MisbehavingEngineForfeitsWithAClearMessage) {
  struct Case {
    const char* mode;
    std::string received;
    std::string problem;
  };
  const Case cases[] = {
      {"illegal", "'=12 d4'", "an illegal move"},
      {"malformed", "'=12 pass please'", "not a square"},
      {"refuse", "'?12 no idea'", "the engine refused"},
      {"crash", "nothing", "the engine ended (killed by signal 6)"},
      {"exit", "nothing", "the engine ended (exited with status 3)"},
      {"stall", "nothing", "no answer within 0.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string fake = std::string(FAKE_ENGINE) + " " + c.mode;
    const EngineRun run =
        run_program({VESK_MATCH, "--black", fake, "--games", "2", "--timeout", "0.5"}, "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::string expected = "forfeit by black engine A (" + fake +
                                 "): sent '12 genmove black', received " + c.received + ": " +
                                 c.problem;
    // Both engines start afresh after a forfeit, so the second game fails the same way.
    EXPECT_EQ(lines_starting(run.out, "game "),
              (std::vector<std::string>{"game 1: black A, white B: " + expected,
                                        "game 2: black A, white B: " + expected}));
    EXPECT_EQ(lines_starting(run.out, "A: ")[1],
              "A: 0 wins, 2 losses, 0 draws (2 losses by forfeit), average disc difference +0.00");
  }
}

TEST(MatchTest, EngineThatCannotStartIsReported) {
  const EngineRun run = run_program({VESK_MATCH, "--white", "/nonexistent/engine"}, "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("cannot run '/nonexistent/engine'"), std::string::npos) << run.err;
}

}  // namespace
