// vesk-match running UGI engines: `vesk --ugi` against the numbered engine on a clock (records
// that replay legally, the dialogue a UGI runner sends, options through --engine and --each), and
// UGI engines that break the protocol or the rules forfeited with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_run.h"
#include "run_results.h"

namespace {

const std::string kVesk = VESK_BINARY;
const std::string kFakeUgi = FAKE_UGI_ENGINE;

TEST(UgiMatchTest, VeskUnderUgiPlaysTheNumberedEngineOnAClock) {
  ScratchDir dir;
  const EngineRun run = run_program(
      {VESK_MATCH, "--black", "ugi:" + kVesk + " --ugi --level 2", "--white", kVesk + " --level 2",
       "--games", "8", "--tc", "2+0.02", "--record", dir.file("r.ggf"), "--engine-log", dir.path()},
      "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("after the end"), std::string::npos) << run.out;
  const auto records = checked_records(dir.file("r.ggf"));
  EXPECT_EQ(records.size(), 8u);
  for (const auto& [number, record] : records) EXPECT_EQ(record.forfeit_side, -1) << number;
  // What a UGI runner sends: the handshake, each position from the start, both clocks, and both
  // ends of the game asked.
  const std::string log = read_file(dir.file("engine-A.commands"));
  for (const char* line :
       {"> ugi\n", "< ugiok\n", "> isready\n", "< readyok\n", "> uginewgame\n",
        "> position startpos moves ", "> go p1time ", " p2time ", "> query gameover\n",
        "< response true\n", "> query result\n", "> quit\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

TEST(UgiMatchTest, OptionsGoToUgiEnginesThroughEngineAndEach) {
  ScratchDir dir;
  const EngineRun run = run_program(
      {VESK_MATCH,       "--engine", "name=U",        "cmd=" + kVesk,   "arg=--ugi", "proto=ugi",
       "option.Level=2", "--engine", "name=V",        "cmd=" + kVesk,   "arg=--ugi", "proto=ugi",
       "option.Level=1", "--each",   "option.Hash=8", "option.Level=3", "--games",   "2",
       "--engine-log",   dir.path()},
      "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // An engine's own word wins over --each's; --each's others come first, in order.
  const std::string first = read_file(dir.file("engine-1.commands"));
  const std::string second = read_file(dir.file("engine-2.commands"));
  EXPECT_NE(first.find("> setoption name Hash value 8\n"), std::string::npos) << first;
  EXPECT_NE(first.find("> setoption name Level value 2\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("value 3"), std::string::npos) << first;
  EXPECT_NE(second.find("> setoption name Level value 1\n"), std::string::npos) << second;
  EXPECT_LT(first.find("setoption"), first.find("> isready"));

  const EngineRun numbered =
      run_program({VESK_MATCH, "--engine", "name=N", "cmd=" + kVesk, "option.Level=2", "--engine",
                   "name=M", "cmd=" + kVesk, "--games", "2"},
                  "");
  EXPECT_EQ(numbered.exit_status, 2);
  EXPECT_NE(numbered.err.find("--engine 1 (name=N): option.Level= sets an option of a UGI "
                              "engine, and this one is given no proto=ugi"),
            std::string::npos)
      << numbered.err;
}

TEST(UgiMatchTest, MisbehavingUgiEngineForfeitsWithTheReason) {
  struct Case {
    const char* mode;
    std::string received;
    std::string problem;
  };
  const Case cases[] = {
      {"illegal", "'bestmove d4'", "an illegal move"},
      {"pass", "'bestmove 0000'", "an illegal pass: a square is legal"},
      {"words", "'bestmove f2 ponder f2'", "not two words: 'bestmove MOVE'"},
      {"crash", "nothing", "the engine ended (killed by signal 6)"},
      {"exit", "nothing", "the engine ended (exited with status 3)"},
      {"stall", "nothing", "no bestmove within 0.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string fake = "ugi:" + kFakeUgi + " " + c.mode;
    const char* timeout = std::string(c.mode) == "stall" ? "0.5" : "5";
    // The numbered engine at level 1 plays the same reply every time.
    const EngineRun run = run_program({VESK_MATCH, "--black", fake, "--white", kVesk + " --level 1",
                                       "--games", "1", "--openings", "none", "--timeout", timeout},
                                      "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(
        lines_starting(run.out, "game "),
        std::vector<std::string>{"game 1: black A, white B: forfeit by black engine A (" + fake +
                                 "): sent 'go', received " + c.received + ": " + c.problem});
  }
}

TEST(UgiMatchTest, AWrongEndOfTheGameIsSaidAndTheResultStands) {
  const std::string fake = "ugi:" + kFakeUgi + " wrong-result";
  const EngineRun run = run_program(
      {VESK_MATCH, "--black", fake, "--white", kVesk, "--games", "1", "--openings", "none"}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> games = lines_starting(run.out, "game 1");
  ASSERT_EQ(games.size(), 2u) << run.out;
  EXPECT_EQ(games[1].find("game 1: after the end, engine A (" + fake +
                          "): sent 'query result', received 'response p"),
            0u)
      << games[1];
}

TEST(UgiMatchTest, ASilentEngineStopsTheRunWithTheLikelyCause) {
  const EngineRun mute = run_program(
      {VESK_MATCH, "--black", "ugi:" + kFakeUgi + " mute", "--games", "1", "--timeout", "0.5"}, "");
  EXPECT_EQ(mute.exit_status, 1);
  EXPECT_NE(mute.err.find("stopped before the first game: engine A (ugi:" + kFakeUgi +
                          " mute): sent 'ugi', received nothing: no 'ugiok' within 0.5 s"),
            std::string::npos)
      << mute.err;
  // Vesk without --ugi speaks the numbered protocol: the advice names the option.
  const EngineRun numbered =
      run_program({VESK_MATCH, "--black", "ugi:" + kVesk, "--games", "1", "--timeout", "0.5"}, "");
  EXPECT_EQ(numbered.exit_status, 1);
  EXPECT_NE(numbered.err.find("(Vesk's is --ugi)"), std::string::npos) << numbered.err;
}

}  // namespace
