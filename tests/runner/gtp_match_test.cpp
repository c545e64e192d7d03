// vesk-match driving GTP and NBoard engines: Vesk's own GTP and NBoard modes, and gtp-rhino, an
// independent engine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine_run.h"

namespace {

const char* const kRhino = "/usr/games/gtp-rhino";
const std::string kRhinoLevel1 = std::string("gtp:") + kRhino + " -l 1";
const std::string kVeskGtp = std::string("gtp:") + VESK_BINARY + " --gtp";
const std::string kVeskNBoard = std::string("nboard:") + VESK_BINARY + " --nboard";

struct Tally {
  int wins = -1, draws = -1, losses = -1;
};

// Engine A's wins, draws and losses from the summary line "A: 1 win, 0 draws, 19 losses, ...".
Tally tally_of_a(const std::string& out) {
  Tally tally;
  const std::vector<std::string> lines = lines_starting(out, "A: ");
  if (!lines.empty()) {
    std::sscanf(lines.back().c_str(), "A: %d %*s %d %*s %d", &tally.wins, &tally.draws,
                &tally.losses);
  }
  return tally;
}

// Plays `games` games and checks that every one ended on the board, with no forfeit.
EngineRun play_without_forfeits(const std::string& black, const std::string& white, int games) {
  const EngineRun run = run_program(
      {VESK_MATCH, "--black", black, "--white", white, "--games", std::to_string(games)}, "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
  EXPECT_EQ(lines_starting(run.out, "game ").size(), static_cast<std::size_t>(games)) << run.out;
  return run;
}

TEST(GtpMatchTest, VeskInGtpModePlaysWholeGamesAgainstTheNumberedProtocol) {
  const EngineRun run = play_without_forfeits(kVeskGtp, VESK_BINARY, 20);
  const Tally a = tally_of_a(run.out);
  EXPECT_EQ(a.wins + a.draws + a.losses, 20) << run.out;
}

// The NBoard seat tells every move, the engine's own too, and asks with go; a level that searches
// answers with an eval and a time after the square.
TEST(NBoardMatchTest, VeskInNBoardModePlaysWholeGamesAgainstTheNumberedProtocol) {
  for (const std::string level : {"0", "2"}) {
    SCOPED_TRACE("level " + level);
    const EngineRun run = play_without_forfeits(kVeskNBoard + " --level " + level, VESK_BINARY, 10);
    const Tally a = tally_of_a(run.out);
    EXPECT_EQ(a.wins + a.draws + a.losses, 10) << run.out;
  }
}

class RhinoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(kRhino, X_OK) != 0) {
      GTEST_SKIP() << kRhino << " is not installed (Debian package grhino): not tested";
    }
  }
};

// gtp-rhino searches even at level 1; random play should lose nearly every game.
TEST_F(RhinoTest, NumberedVeskLosesNearlyEveryGameWithoutForfeits) {
  const EngineRun run = play_without_forfeits(VESK_BINARY, kRhinoLevel1, 20);
  EXPECT_LE(tally_of_a(run.out).wins, 3) << run.out;
}

TEST_F(RhinoTest, VeskInGtpModePlaysItWithoutForfeits) {
  const EngineRun run = play_without_forfeits(kVeskGtp, kRhinoLevel1, 20);
  EXPECT_LE(tally_of_a(run.out).wins, 3) << run.out;
}

TEST_F(RhinoTest, VeskInNBoardModePlaysItWithoutForfeits) {
  const EngineRun run = play_without_forfeits(kRhinoLevel1, kVeskNBoard, 10);
  EXPECT_GE(tally_of_a(run.out).wins, 7) << run.out;
}

}  // namespace
