// The GTP client: answers as real engines write them, and whole games against `vesk --gtp` and
// gtp-rhino refereed by the rules core.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "notation.h"
#include "gtp_engine.h"
#include "rules.h"

namespace {

using Status = GtpEngine::Status;

constexpr double kTimeoutSeconds = 10;
constexpr double kShortTimeoutSeconds = 0.2;
constexpr int kBlack = 0;
constexpr int kWhite = 1;
const char* const kRhino = "/usr/games/gtp-rhino";

// An engine that writes `answers` at once, whatever it is asked, then reads until it is stopped.
std::vector<std::string> canned_engine(const std::string& answers) {
  return {"/bin/sh", "-c", "printf '%s' \"$1\"; while read -r line; do :; done", "canned", answers};
}

TEST(GtpClientTest, UnderstandsMovesAsEnginesWriteThem) {
  struct Case {
    const char* name;
    std::string answers;
    Status status;
    const char* move;  // the move expected with kOk
  };
  const Case cases[] = {
      {"lower case", "= d3\n\n", Status::kOk, "d3"},
      {"upper case", "= D3\n\n", Status::kOk, "d3"},
      {"carriage returns", "= e6\r\n\r\n", Status::kOk, "e6"},
      {"with an id and extra spaces", "=12   f5 \n\n", Status::kOk, "f5"},
      {"a diagnostic line first", "thinking...\n= c4\n\n", Status::kOk, "c4"},
      {"pass", "= pass\n\n", Status::kOk, "pass"},
      {"PASS", "= PASS\n\n", Status::kOk, "pass"},
      {"failure", "? illegal move\n\n", Status::kRefused, nullptr},
      {"resign", "= resign\n\n", Status::kMalformed, nullptr},
      {"off the board", "= i9\n\n", Status::kMalformed, nullptr},
      {"answer never ended", "= d3\n", Status::kTimeout, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the answer that never ends waits out its timeout; the rest get time to spare, as a
    // sanitized shell under a loaded machine starts slowly.
    GtpEngine engine(c.status == Status::kTimeout ? kShortTimeoutSeconds : kTimeoutSeconds);
    std::string error;
    ASSERT_TRUE(engine.start(canned_engine(c.answers), "", &error)) << error;
    int move = 0;
    EXPECT_EQ(engine.genmove(kBlack, &move), c.status);
    EXPECT_EQ(engine.last_command(), "genmove black");
    if (c.status != Status::kOk) continue;
    const int expected = std::string(c.move) == "pass" ? kPass : parse_square(c.move);
    EXPECT_EQ(move, expected);
  }
}

TEST(GtpClientTest, ToleratesARefusedPassOnly) {
  GtpEngine engine(kTimeoutSeconds);
  std::string error;
  ASSERT_TRUE(
      engine.start(canned_engine("? syntax error\n\n? illegal move\n\n= \n\n"), "", &error));
  EXPECT_EQ(engine.play(kWhite, kPass), Status::kOk);
  EXPECT_EQ(engine.last_command(), "play white pass");
  EXPECT_EQ(engine.play(kBlack, parse_square("d3")), Status::kRefused);
  EXPECT_EQ(engine.last_answer(), "? illegal move");
  EXPECT_EQ(engine.play(kBlack, parse_square("c4")), Status::kOk);
}

TEST(GtpClientTest, ReportsAnEngineThatIsGone) {
  std::signal(SIGPIPE, SIG_IGN);
  GtpEngine engine(kTimeoutSeconds);
  std::string error;
  ASSERT_TRUE(engine.start({"/bin/sh", "-c", "exit 3"}, "", &error));
  int move = 0;
  EXPECT_EQ(engine.genmove(kBlack, &move), Status::kClosed);
  EXPECT_EQ(engine.exit_description(), "exited with status 3");
  EXPECT_FALSE(engine.start({"/nonexistent/engine"}, "", &error));
  EXPECT_NE(error.find("/nonexistent/engine"), std::string::npos);
}

// Plays one game between `engines` (Black first) through the client, from `opening`, with the
// rules core as referee: every answer must be understood and legal, and every move accepted by
// the other engine. Leaves the final position in `referee`.
void play_refereed_game(GtpEngine* const engines[2], const std::vector<const char*>& opening,
                        Othello* referee) {
  *referee = kStartPosition;
  for (int side : {kBlack, kWhite}) ASSERT_EQ(engines[side]->new_game(), Status::kOk);
  for (const char* square : opening) {
    const int side = referee->ply_count & 1;
    ASSERT_NE(play(referee, parse_square(square)), MoveResult::kRefused) << square;
    for (GtpEngine* engine : {engines[kBlack], engines[kWhite]}) {
      ASSERT_EQ(engine->play(side, parse_square(square)), Status::kOk) << engine->last_answer();
    }
  }
  while (!referee->game_over) {
    const int side = referee->ply_count & 1;
    int move = 0;
    ASSERT_EQ(engines[side]->genmove(side, &move), Status::kOk)
        << engines[side]->last_command() << " -> " << engines[side]->last_answer();
    ASSERT_NE(play(referee, move), MoveResult::kRefused)
        << engines[side]->last_command() << " -> " << engines[side]->last_answer();
    GtpEngine* other = engines[1 - side];
    ASSERT_EQ(other->play(side, move), Status::kOk)
        << other->last_command() << " -> " << other->last_answer();
  }
}

// Plays `games` games between the two engine commands, the first as Black, and returns how many
// each side won.
void play_match(const std::vector<std::string>& black, const std::vector<std::string>& white,
                int games, int wins[2]) {
  GtpEngine black_engine(kTimeoutSeconds);
  GtpEngine white_engine(kTimeoutSeconds);
  std::string error;
  ASSERT_TRUE(black_engine.start(black, "", &error)) << error;
  ASSERT_TRUE(white_engine.start(white, "", &error)) << error;
  GtpEngine* const engines[2] = {&black_engine, &white_engine};
  const std::vector<std::vector<const char*>> openings = {{}, {"f5", "d6"}, {"c4", "e3", "f6"}};
  wins[kBlack] = wins[kWhite] = 0;
  for (int game = 0; game < games; ++game) {
    SCOPED_TRACE("game " + std::to_string(game));
    Othello referee;
    play_refereed_game(engines, openings[static_cast<std::size_t>(game) % openings.size()],
                       &referee);
    if (testing::Test::HasFatalFailure()) return;
    const int difference = final_disc_difference(referee);
    if (difference != 0) ++wins[difference > 0 ? kBlack : kWhite];
  }
  black_engine.quit();
  white_engine.quit();
  EXPECT_EQ(black_engine.exit_description(), "exited with status 0");
  EXPECT_EQ(white_engine.exit_description(), "exited with status 0");
}

TEST(GtpClientTest, PlaysWholeGamesBetweenTwoVeskEngines) {
  std::string name;
  GtpEngine engine(kTimeoutSeconds);
  std::string error;
  ASSERT_TRUE(engine.start({VESK_BINARY, "--gtp"}, "", &error)) << error;
  EXPECT_EQ(engine.name(&name), Status::kOk);
  EXPECT_EQ(name, "Vesk");
  engine.quit();

  int wins[2];
  play_match({VESK_BINARY, "--gtp"}, {VESK_BINARY, "--gtp"}, 3, wins);
}

// gtp-rhino at level 1 searches; Vesk plays at random and should lose nearly every game.
TEST(GtpClientTest, PlaysWholeGamesAgainstGtpRhino) {
  if (access(kRhino, X_OK) != 0) {
    GTEST_SKIP() << kRhino << " is not installed (Debian package grhino): not tested";
  }
  constexpr int kGames = 6;
  int wins[2];
  play_match({VESK_BINARY, "--gtp"}, {kRhino, "-l", "1"}, kGames, wins);
  EXPECT_GE(wins[kWhite], kGames / 2);
  play_match({kRhino, "-l", "1"}, {VESK_BINARY, "--gtp"}, kGames, wins);
  EXPECT_GE(wins[kBlack], kGames / 2);
}

}  // namespace
