// vesk-match running UGI engines: `vesk --ugi` against the numbered engine on a clock (records
// that replay legally, the dialogue a UGI runner sends, options through --engine and --each), and
// UGI engines that break the protocol or the rules forfeited with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_run.h"
#include "notation.h"
#include "rules.h"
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

  // An option is named as the engine declares it, in any case; one it does not declare would be
  // left out by the engine, so it stops the run before any game. The UGI engine U is given
  // `words`, against the numbered engine N.
  const auto run_with = [](const std::vector<std::string>& words) {
    std::vector<std::string> argv = {VESK_MATCH, "--engine", "name=U", "proto=ugi"};
    argv.insert(argv.end(), words.begin(), words.end());
    const std::vector<std::string> opponent = {"--engine", "name=N", "cmd=" + kVesk, "--games",
                                               "2"};
    argv.insert(argv.end(), opponent.begin(), opponent.end());
    return run_program(argv, "");
  };
  const EngineRun any_case =
      run_with({"cmd=" + kVesk, "arg=--ugi", "option.level=1", "option.HASH=4"});
  EXPECT_EQ(any_case.exit_status, 0) << any_case.err;
  const EngineRun misspelt = run_with({"cmd=" + kVesk, "arg=--ugi", "option.Levle=3"});
  EXPECT_EQ(misspelt.exit_status, 1);
  EXPECT_NE(misspelt.err.find("sent 'ugi', received 'ugiok': option.Levle= names no option it "
                              "declares (its options: Level, Threads, Hash, Selectivity)"),
            std::string::npos)
      << misspelt.err;
  const EngineRun none = run_with({"cmd=" + kFakeUgi, "option.Level=3"});
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_NE(none.err.find("sent 'ugi', received 'ugiok': option.Level= names no option it "
                          "declares (it declares none)"),
            std::string::npos)
      << none.err;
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
      {"stall", "nothing", "no bestmove within 3 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string fake = "ugi:" + kFakeUgi + " " + c.mode;
    // Short enough for the stalled engine, long enough for the other one to start on a loaded
    // machine under a sanitizer.
    const char* timeout = std::string(c.mode) == "stall" ? "3" : "5";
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
  const EngineRun run = run_program({VESK_MATCH, "--black", fake, "--white", kVesk + " --level 1",
                                     "--games", "1", "--openings", "none"},
                                    "");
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

TEST(UgiMatchTest, FenOpeningsStartFromTheirPositionBesideMoveLines) {
  ScratchDir dir;
  const std::string openings = dir.file("openings.txt");
  // As a UGI ecosystem's file holds them (11 discs, Black to move: taken as given), a FEN with
  // moves after it, a move line, and a position whose side to move must pass.
  write_file(openings,
             "1o1x4/2o5/1x1oo3/2xoo3/3xo3/8/8/8 x\n"
             "8/8/8/3ox3/3oxx2/3o4/8/8 x c3  # a comment\n"
             "f5 d6\n"
             "ox6/8/8/8/8/8/8/8 x\n");
  const EngineRun run =
      run_program({VESK_MATCH, "--black", "ugi:" + kVesk + " --ugi --level 2", "--white",
                   "nboard:" + kVesk + " --nboard --level 2", "--openings", openings, "--games",
                   "8", "--record", dir.file("r.ggf"), "--engine-log", dir.path()},
                  "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
  const auto records = checked_records(dir.file("r.ggf"));
  ASSERT_EQ(records.size(), 8u);
  const char* starts[] = {"1o1x4/2o5/1x1oo3/2xoo3/3xo3/8/8/8 x", "8/8/8/3ox3/3oxx2/3o4/8/8 x",
                          "8/8/8/3ox3/3xo3/8/8/8 x", "ox6/8/8/8/8/8/8/8 x"};
  for (const auto& [number, record] : records) {
    EXPECT_EQ(ugi_fen(record.start), starts[(number - 1) / 2]) << number;
  }
  // The last: Black passes, asked as every move is, and White takes the disc.
  EXPECT_EQ(records.at(8).moves, (MoveList{kPass, 2}));
  const std::string ugi = read_file(dir.file("engine-A.commands"));
  const std::string nboard = read_file(dir.file("engine-B.commands"));
  for (const char* line : {"> position fen 1o1x4/2o5/1x1oo3/2xoo3/3xo3/8/8/8 x\n",
                           "> position fen 8/8/8/3ox3/3oxx2/3o4/8/8 x moves c3 ",
                           "> position startpos moves f5 d6 ", "< bestmove 0000\n"}) {
    EXPECT_NE(ugi.find(line), std::string::npos) << line;
  }
  EXPECT_NE(nboard.find("BO[8 -O-*------O------*-OO-----*OO------*O--------------------------- *]"),
            std::string::npos);
  // The records hold their start: a resume finds every game played and adds none.
  const std::string before = read_file(dir.file("r.ggf"));
  const EngineRun resumed =
      run_program({VESK_MATCH, "--black", "ugi:" + kVesk + " --ugi --level 2", "--white",
                   "nboard:" + kVesk + " --nboard --level 2", "--openings", openings, "--games",
                   "8", "--record", dir.file("r.ggf"), "--resume"},
                  "");
  EXPECT_EQ(resumed.exit_status, 0) << resumed.err;
  EXPECT_EQ(read_file(dir.file("r.ggf")), before);
}

TEST(UgiMatchTest, FenOpeningsRefusedWhereTheyCannotBePlayed) {
  ScratchDir dir;
  const std::string openings = dir.file("openings.txt");
  struct Case {
    std::string text;
    std::string message;  // after "vesk-match: FILE:"
  };
  const std::string form = "; a position is written as 8/8/8/3ox3/3xo3/8/8/8 x\n";
  const Case cases[] = {
      {"f5\n8/8 x\n", "2: the FEN '8/8 x': only 2 rows, not 8" + form},
      {"8/8/8/3ox3/3xo3/8/8/8\n",
       "1: the FEN '8/8/8/3ox3/3xo3/8/8/8': no side to move after the board: x or o" + form},
      {"8/8/8/3ox3/3xo3/8/8/8 x d4\n", "1: 'd4' is not a legal move here\n"},
      {"x6o/8/8/8/8/8/8/8 x\n",
       "1: the game is over in this position: an opening must leave a game to play\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_file(openings, c.text);
    const EngineRun bad = run_program(
        {VESK_MATCH, "--black", "ugi:" + kVesk + " --ugi", "--games", "2", "--openings", openings},
        "");
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_EQ(bad.err, "vesk-match: " + openings + ":" + c.message);
  }
  // The numbered protocol tells an engine only moves from the start position.
  write_file(openings, "f5 d6\n8/8/8/3ox3/3oxx2/3o4/8/8 x\n");
  const EngineRun numbered = run_program({VESK_MATCH, "--black", "ugi:" + kVesk + " --ugi",
                                          "--white", kVesk, "--games", "2", "--openings", openings},
                                         "");
  EXPECT_EQ(numbered.exit_status, 1);
  EXPECT_EQ(numbered.err, "vesk-match: engine B (" + kVesk + ") cannot play the openings of " +
                              openings +
                              ": some start from a position (a FEN line), and its protocol tells "
                              "an engine only the moves from the start position; positions go "
                              "to UGI and NBoard engines\n");
}

TEST(UgiMatchTest, ASquareWhenAPassIsDueIsForfeited) {
  ScratchDir dir;
  const std::string openings = dir.file("pass.txt");
  write_file(openings, "ox6/8/8/8/8/8/8/8 x\n");
  const std::string fake = "ugi:" + kFakeUgi + " no-pass";
  const EngineRun run =
      run_program({VESK_MATCH, "--black", fake, "--white", "ugi:" + kVesk + " --ugi", "--openings",
                   openings, "--games", "1"},
                  "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(
      lines_starting(run.out, "game "),
      std::vector<std::string>{"game 1: black A, white B: forfeit by black engine A (" + fake +
                               "): sent 'go', received 'bestmove a1': an illegal "
                               "move: a pass is due"});
}

}  // namespace
