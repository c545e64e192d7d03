// The GTP client: answers as real engines write them, and whole games against `vesk --gtp` and
// gtp-rhino refereed by the rules core.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "gtp_engine.h"
#include "notation.h"
#include "rules.h"

namespace {

constexpr double kTimeoutSeconds = 10;
constexpr double kShortTimeoutSeconds = 0.2;
constexpr int kBlack = 0;
constexpr int kWhite = 1;
const char* const kRhino = "/usr/games/gtp-rhino";

// An engine that writes `answers` at once, whatever it is asked, then reads until it is stopped.
std::vector<std::string> canned_engine(const std::string& answers) {
  return {"/bin/sh", "-c", "printf '%s' \"$1\"; while read -r line; do :; done", "canned", answers};
}

EngineSettings settings_for(std::vector<std::string> argv, double timeout = kTimeoutSeconds) {
  EngineSettings settings;
  settings.argv = std::move(argv);
  settings.timeout = timeout;
  return settings;
}

TEST(GtpClientTest, UnderstandsMovesAsEnginesWriteThem) {
  struct Case {
    const char* name;
    std::string answers;
    const char* move;     // the move expected, or null for a failure
    const char* problem;  // the failure expected
  };
  const Case cases[] = {
      {"lower case", "= d3\n\n", "d3", nullptr},
      {"upper case", "= D3\n\n", "d3", nullptr},
      {"carriage returns", "= e6\r\n\r\n", "e6", nullptr},
      {"with an id and extra spaces", "=12   f5 \n\n", "f5", nullptr},
      {"a diagnostic line first", "thinking...\n= c4\n\n", "c4", nullptr},
      {"pass", "= pass\n\n", "pass", nullptr},
      {"PASS", "= PASS\n\n", "pass", nullptr},
      {"failure", "? illegal move\n\n", nullptr, "the engine refused"},
      {"resign", "= resign\n\n", nullptr, "not a square"},
      {"passed", "= passed\n\n", nullptr, "not a square"},
      {"off the board", "= i9\n\n", nullptr, "not a square"},
      {"answer never ended", "= d3\n", nullptr, "no empty line ending the answer within 0.2 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the answer that never ends waits out its timeout; the rest get time to spare, as a
    // sanitized shell under a loaded machine starts slowly.
    const bool times_out = std::string(c.name) == "answer never ended";
    GtpEngine engine(
        settings_for(canned_engine(c.answers), times_out ? kShortTimeoutSeconds : kTimeoutSeconds));
    std::string error;
    ASSERT_TRUE(engine.start(&error)) << error;
    int move = 0;
    Failure failure;
    EXPECT_EQ(engine.genmove(kBlack, &move, &failure), c.move != nullptr);
    EXPECT_EQ(failure.sent, "genmove black");
    if (c.move == nullptr) {
      EXPECT_EQ(failure.problem, c.problem);
      continue;
    }
    const int expected = std::string(c.move) == "pass" ? kPass : parse_square(c.move);
    EXPECT_EQ(move, expected);
  }
}

TEST(GtpClientTest, ToleratesARefusedPassOnly) {
  GtpEngine engine(settings_for(canned_engine("? syntax error\n\n? illegal move\n\n= \n\n")));
  std::string error;
  ASSERT_TRUE(engine.start(&error));
  Failure failure;
  EXPECT_TRUE(engine.play(kWhite, kPass, &failure));
  EXPECT_EQ(failure.sent, "play white pass");
  EXPECT_FALSE(engine.play(kBlack, parse_square("d3"), &failure));
  EXPECT_EQ(failure.received, "? illegal move");
  EXPECT_TRUE(engine.play(kBlack, parse_square("c4"), &failure));
}

TEST(GtpClientTest, ReportsAnEngineThatIsGone) {
  std::signal(SIGPIPE, SIG_IGN);
  GtpEngine engine(settings_for({"/bin/sh", "-c", "exit 3"}));
  std::string error;
  ASSERT_TRUE(engine.start(&error));
  int move = 0;
  Failure failure;
  EXPECT_FALSE(engine.genmove(kBlack, &move, &failure));
  EXPECT_TRUE(failure.problem == "the engine ended (exited with status 3)" ||
              failure.problem == "the engine stopped reading (exited with status 3)")
      << failure.problem;
  GtpEngine missing(settings_for({"/nonexistent/engine"}));
  EXPECT_FALSE(missing.start(&error));
  EXPECT_NE(error.find("/nonexistent/engine"), std::string::npos);
}

// Plays one game between `engines` (Black first) through the client, from `opening`, with the
// rules core as referee: every answer must be understood and legal, and every move accepted by
// the other engine. Leaves the final position in `referee`.
void play_refereed_game(GtpEngine* const engines[2], const std::vector<const char*>& opening,
                        Othello* referee) {
  *referee = kStartPosition;
  Failure failure;
  const auto shown = [&failure] { return failure.sent + " -> " + failure.received; };
  for (int side : {kBlack, kWhite}) ASSERT_TRUE(engines[side]->new_game(&failure)) << shown();
  for (const char* square : opening) {
    const int side = referee->ply_count & 1;
    ASSERT_NE(play(referee, parse_square(square)), MoveResult::kRefused) << square;
    for (GtpEngine* engine : {engines[kBlack], engines[kWhite]}) {
      ASSERT_TRUE(engine->play(side, parse_square(square), &failure)) << shown();
    }
  }
  while (!referee->game_over) {
    const int side = referee->ply_count & 1;
    int move = 0;
    ASSERT_TRUE(engines[side]->genmove(side, &move, &failure)) << shown();
    ASSERT_NE(play(referee, move), MoveResult::kRefused) << shown();
    // The mover is told its own move too: the client knows not to pass it on.
    for (GtpEngine* engine : {engines[kBlack], engines[kWhite]}) {
      ASSERT_TRUE(engine->play(side, move, &failure)) << shown();
    }
  }
}

// Plays `games` games between the two engine commands, the first as Black, and returns how many
// each side won.
void play_match(const std::vector<std::string>& black, const std::vector<std::string>& white,
                int games, int wins[2]) {
  GtpEngine black_engine(settings_for(black));
  GtpEngine white_engine(settings_for(white));
  std::string error;
  ASSERT_TRUE(black_engine.start(&error)) << error;
  ASSERT_TRUE(white_engine.start(&error)) << error;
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
  GtpEngine engine(settings_for({VESK_BINARY, "--gtp"}));
  std::string error;
  ASSERT_TRUE(engine.start(&error)) << error;
  Failure failure;
  EXPECT_TRUE(engine.name(&name, &failure));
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
