// The match runner, through its executable, against real and misbehaving engines.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_run.h"
#include "record.h"
#include "rules.h"

namespace {

// Must agree with the runner's default, which the first test expects as `random 8 plies`; the
// tests below cut this many moves off a game to compare its opening.
constexpr std::size_t kDefaultOpeningPlies = 8;

// The games of a record file by number, each line checked: it parses, its moves replay legally
// on the rules core, and its result is the one the final position gives.
std::map<long, GameRecord> checked_records(const std::string& path) {
  // The checks use EXPECT because gtest's ASSERT macros return without a value, which a function
  // returning a map cannot do. A bad line is reported and the reading goes on, so callers also
  // check the number of games.
  std::map<long, GameRecord> games;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);) {
    GameRecord record;
    std::string error;
    EXPECT_TRUE(parse_ggf(line, &record, &error)) << error << "\n" << line;
    Othello position = kStartPosition;
    for (const int move : record.moves) EXPECT_NE(play(&position, move), MoveResult::kRefused);
    // A negative forfeit_side marks a game played to its end. A forfeited game may stop in
    // mid-board, where there is no final position to compare with.
    if (record.forfeit_side < 0) {
      EXPECT_TRUE(position.game_over) << line;
      EXPECT_EQ(record.difference, final_disc_difference(position)) << line;
    }
    // emplace keeps the first entry and returns false for a number already in the map, which shows
    // a game recorded twice.
    EXPECT_TRUE(games.emplace(record.number, record).second) << "game twice: " << line;
  }
  return games;
}

MoveList first_moves(const GameRecord& record, std::size_t count) {
  // A game shorter than `count`, as after an early forfeit, gives all its moves instead of running
  // past the end.
  return MoveList(record.moves.begin(),
                  record.moves.begin() + static_cast<long>(std::min(count, record.moves.size())));
}

std::string summary_line(const std::string& out, const std::string& prefix) {
  const std::vector<std::string> lines = lines_starting(out, prefix);
  // The last match counts, and no match gives an empty string, in which a later search for some
  // text finds nothing.
  return lines.empty() ? "" : lines.back();
}

TEST(MatchTest, FiftyGamesBetweenTwoEnginesEndWithConsistentResults) {
  const EngineRun run = run_program({VESK_MATCH, "--games", "50"}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> games = lines_starting(run.out, "game ");
  ASSERT_EQ(games.size(), 50u) << run.out;
  int decided = 0;
  int draws = 0;
  for (std::size_t k = 0; k < games.size(); ++k) {
    SCOPED_TRACE(games[k]);
    char black_player = 0, white_player = 0;
    int number = 0, black = 0, white = 0, used = 0;
    // %n stores how many characters were read so far and does not add to sscanf's result, so six
    // targets give 5. `used` is then where the verdict starts.
    ASSERT_EQ(std::sscanf(games[k].c_str(), "game %d: black %c, white %c: Black %d White %d: %n",
                          &number, &black_player, &white_player, &black, &white, &used),
              5);
    EXPECT_EQ(number, static_cast<int>(k) + 1);
    // Pairs: A plays Black in odd games.
    EXPECT_EQ(black_player, number % 2 == 1 ? 'A' : 'B');
    // A game can end with empty squares when neither side has a move, so the sum may stay below
    // 64.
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
  long wins[2] = {}, drawn[2] = {}, losses[2] = {};
  for (int k = 0; k < 2; ++k) {
    const std::string label(1, static_cast<char>('A' + k));
    // The + 3 skips the label, such as `A: `, and %*s drops the words between the numbers: `1 win,
    // 0 draws, 1 loss` gives 1, 0 and 1.
    ASSERT_EQ(std::sscanf(summary_line(run.out, label + ": ").c_str() + 3, "%ld %*s %ld %*s %ld",
                          &wins[k], &drawn[k], &losses[k]),
              3)
        << run.out;
  }
  // Each decided game is a win for one engine and a loss for the other, while a draw counts in
  // both engines' lines.
  EXPECT_EQ(wins[0] + wins[1], decided);
  EXPECT_EQ(wins[0], losses[1]);
  EXPECT_EQ(drawn[0], draws);
  EXPECT_EQ(drawn[1], draws);
  EXPECT_NE(run.out.find("pairs: 25;"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("openings: random 8 plies, seed 1\n"), std::string::npos);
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
      {"pass", "'=12 -'", "an illegal pass: a square is legal"},
      {"refuse", "'?12 no idea'", "the engine refused"},
      {"crash", "nothing", "the engine ended (killed by signal 6)"},
      {"exit", "nothing", "the engine ended (exited with status 3)"},
      {"stall", "nothing", "no answer within 0.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // One string holds the program and its argument; the runner takes it as an engine command and
    // repeats it in the forfeit message.
    const std::string fake = std::string(FAKE_ENGINE) + " " + c.mode;
    // Only the stalling engine waits out its timeout; the others get time to spare.
    const char* timeout = std::string(c.mode) == "stall" ? "0.5" : "5";
    // Without openings both games start from the first move, so the failure comes at the same
    // command, number 12, in every case.
    const EngineRun run = run_program({VESK_MATCH, "--black", fake, "--white", fake, "--games", "2",
                                       "--openings", "none", "--timeout", timeout},
                                      "");
    // A forfeit is a result of the match, not an error of the runner, so it still exits with 0.
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Black fails on its second genmove. Both engines start afresh after a forfeit, so the
    // second game, colours swapped, fails the same way.
    const std::string expected =
        "(" + fake + "): sent '12 genmove black', received " + c.received + ": " + c.problem;
    EXPECT_EQ(lines_starting(run.out, "game "),
              (std::vector<std::string>{
                  "game 1: black A, white B: forfeit by black engine A " + expected,
                  "game 2: black B, white A: forfeit by black engine B " + expected}));
    // Each engine loses once as Black and wins once as White: one point out of two is 50.0%, and
    // the disc differences average out at +0.00.
    EXPECT_EQ(summary_line(run.out, "A: "),
              "A: 1 win, 0 draws, 1 loss (1 by forfeit), score 50.0%, average disc difference "
              "+0.00");
  }
}

TEST(MatchTest, CommandLineMistakesNameTheOption) {
  struct Case {
    std::vector<std::string> arguments;
    // In these cases 2 stands for a mistake in the options, 1 for a file or engine that cannot be
    // used, and 0 for help.
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"--colour", "red"}, 2, "vesk-match: unknown option '--colour'\n"},
      {{"--games"}, 2, "vesk-match: --games needs a value\n"},
      {{"--games", "many"}, 2, "vesk-match: --games takes a number from 1, not 'many'\n"},
      {{"--sprt", "5"}, 2, "vesk-match: --sprt takes ELO0 ELO1 and optionally ALPHA BETA\n"},
      {{"--resume"}, 2, "vesk-match: --resume needs --record FILE\n"},
      {{"--concurrency", "0"},
       2,
       "vesk-match: --concurrency takes a number from 1 to 256, not '0'\n"},
      {{"--shard", "2/2"}, 2, "vesk-match: --shard takes I/N with 0 <= I < N, not '2/2'\n"},
      {{"--shard", "1"}, 2, "vesk-match: --shard takes I/N with 0 <= I < N, not '1'\n"},
      {{"--sprt", "0", "10", "--shard", "0/2"},
       2,
       "vesk-match: --sprt decides on the whole match: give it to --merge, not to a --shard\n"},
      {{"--merge", "--games", "2"}, 2, "vesk-match: --merge needs record files\n"},
      {{"--merge", "/nonexistent.ggf"}, 1, "vesk-match: cannot read '/nonexistent.ggf'\n"},
      {{"--white", "/nonexistent/engine"},
       1,
       "vesk-match: cannot run '/nonexistent/engine': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {VESK_MATCH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const EngineRun run = run_program(argv, "");
    SCOPED_TRACE(c.arguments[0]);
    EXPECT_EQ(run.exit_status, c.status);
    if (c.status == 0) {
      // rfind with position 0 can match at the start alone, which makes it a starts-with test.
      EXPECT_EQ(run.out.rfind("usage: vesk-match", 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
      // The start alone is compared, so the runner may print more after the message.
      EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    }
  }
}

TEST(MatchTest, DefaultOpeningsGiveDistinctGamesInColourSwappedPairs) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const EngineRun run = run_program({VESK_MATCH, "--games", "100", "--record", record}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<long, GameRecord> games = checked_records(record);
  ASSERT_EQ(games.size(), 100u);
  std::set<MoveList> distinct;
  std::set<MoveList> openings;
  for (const auto& [number, game] : games) {
    distinct.insert(game.moves);
    openings.insert(first_moves(game, kDefaultOpeningPlies));
    // Two engines that give the same name are told apart in the record.
    EXPECT_EQ(game.black_name, number % 2 == 1 ? "Vesk" : "Vesk-2");
    // The even game is the second of its pair: game 2 is held against game 1, game 4 against game
    // 3. at() throws if the partner is missing.
    if (number % 2 == 0) {
      EXPECT_EQ(first_moves(game, kDefaultOpeningPlies),
                first_moves(games.at(number - 1), kDefaultOpeningPlies));
    }
  }
  // Random openings may meet by chance, so a few repeats are allowed: up to 5 games of the 100.
  EXPECT_GE(distinct.size(), 95u);
  // 100 games are 50 pairs with one opening each, so at most 50 can differ and 48 leaves room for
  // two repeats.
  EXPECT_GE(openings.size(), 48u);
}

TEST(MatchTest, OpeningsFileIsPlayedInOrderFromStart) {
  ScratchDir dir;
  const std::string openings = dir.file("openings.txt");
  // The file mixes what the runner must accept: a comment line, a blank line, moves run together
  // or spaced, capitals, and a comment after the moves.
  write_file(openings,
             "# two openings\n"
             "f5d6c3\n"
             "\n"
             "  F5 F6 e6   # with spaces\n");
  const std::string record = dir.file("games.ggf");
  // --start 2 begins with the second opening. Three pairs then take the second, the first after
  // wrapping round, and the second again.
  const EngineRun run = run_program(
      {VESK_MATCH, "--games", "6", "--openings", openings, "--start", "2", "--record", record}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<long, GameRecord> games = checked_records(record);
  ASSERT_EQ(games.size(), 6u);
  // A square's number is its row times 8 plus its column, both from 0: f5 is 4 * 8 + 5 = 37, e6 is
  // 5 * 8 + 4 = 44 and c3 is 2 * 8 + 2 = 18.
  const MoveList second = {37, 45, 44};  // f5 f6 e6
  const MoveList first = {37, 43, 18};   // f5 d6 c3
  const MoveList expected[] = {second, second, first, first, second, second};
  for (long number = 1; number <= 6; ++number) {
    EXPECT_EQ(first_moves(games.at(number), 3), expected[number - 1]) << number;
  }

  write_file(openings, "f5d6\nf5 d6 c3 x9\n");
  const EngineRun bad = run_program({VESK_MATCH, "--games", "2", "--openings", openings}, "");
  EXPECT_EQ(bad.exit_status, 1);
  EXPECT_EQ(bad.err, "vesk-match: " + openings + ":2: 'x9' is not a legal move here\n");
  // f5 is a legal first move, but it fills the square, so the repeat is illegal at that point in
  // the game.
  write_file(openings, "f5 f5\n");
  EXPECT_EQ(run_program({VESK_MATCH, "--games", "2", "--openings", openings}, "").err,
            "vesk-match: " + openings + ":1: 'f5' is not a legal move here\n");
}

long line_count(const std::string& path) {
  const std::string text = read_file(path);
  // Counting newlines leaves out a last line still being written, so a half-written game is not
  // taken for a finished one.
  return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// Waits until the record at `path` holds `games` lines; false after a generous minute.
bool wait_for_games(const std::string& path, long games) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line_count(path) < games) {
    // The deadline is looked at after the count, so a record that is already long enough succeeds
    // even when time is up.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Kills the run of `argv` (which records to `broken`) halfway, cuts its last line short, resumes
// it, and checks that the record then holds every game once with the openings of `whole_games`.
void check_killed_run_resumes(std::vector<std::string> argv, const std::string& broken, long games,
                              const std::map<long, GameRecord>& whole_games) {
  const pid_t pid = start_program(argv);
  // The outcome is kept and asserted after the kill and waitpid, so that a timeout here does not
  // leave the runner going.
  const bool halfway = wait_for_games(broken, games / 2);
  // SIGKILL cannot be caught, so the runner gets no chance to finish the record or stop in order.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  // Counted after waitpid, when the runner is gone and can add no more lines.
  const long before = line_count(broken);
  ASSERT_TRUE(halfway);
  // A run that had already finished would leave nothing to resume, and the test would prove
  // nothing.
  ASSERT_LT(before, games);
  // As if the runner had died in the middle of writing a line.
  write_file(broken, "(;GM[Othello]PC[vesk-m", true);

  argv.push_back("--resume");
  const EngineRun resumed = run_program(argv, "");
  ASSERT_EQ(resumed.exit_status, 0) << resumed.err;
  EXPECT_NE(resumed.err.find(std::to_string(before + 1) + ": the last line is cut short"),
            std::string::npos)
      << resumed.err;
  EXPECT_NE(resumed.out.find("resumed: " + std::to_string(before) + " games already played"),
            std::string::npos);
  EXPECT_NE(resumed.out.find("A: "), std::string::npos);

  const std::map<long, GameRecord> resumed_games = checked_records(broken);
  // checked_records has parsed every line by now, so a leftover fragment would have failed there;
  // the size shows that the gaps are filled.
  ASSERT_EQ(resumed_games.size(), static_cast<std::size_t>(games));
  // The openings alone are compared; the moves after them may differ between the runs.
  for (long number = 1; number <= games; ++number) {
    EXPECT_EQ(first_moves(resumed_games.at(number), kDefaultOpeningPlies),
              first_moves(whole_games.at(number), kDefaultOpeningPlies))
        << number;
  }
}

TEST(MatchTest, KilledRunResumesToTheSameGames) {
  ScratchDir dir;
  const std::string whole = dir.file("whole.ggf");
  constexpr long kGames = 200;
  // Shared by the whole run and the broken ones, since the same seed is what makes their openings
  // comparable.
  const std::vector<std::string> match = {VESK_MATCH, "--games", std::to_string(kGames), "--seed",
                                          "7"};
  std::vector<std::string> uninterrupted = match;
  uninterrupted.insert(uninterrupted.end(), {"--record", whole});
  ASSERT_EQ(run_program(uninterrupted, "").exit_status, 0);
  const std::map<long, GameRecord> whole_games = checked_records(whole);
  ASSERT_EQ(whole_games.size(), static_cast<std::size_t>(kGames));
  // Concurrent games finish out of order, so the record that was cut short has gaps to fill.
  for (const char* concurrency : {"1", "3"}) {
    SCOPED_TRACE(concurrency);
    // A file for each pass: without --resume the runner refuses a record that already holds games.
    const std::string broken = dir.file(std::string("broken-") + concurrency + ".ggf");
    std::vector<std::string> argv = match;
    argv.insert(argv.end(), {"--record", broken, "--concurrency", concurrency});
    check_killed_run_resumes(argv, broken, kGames, whole_games);
  }
}

TEST(MatchTest, ResumeRefusesARecordOfAnotherMatchOrShard) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  // Pairs go to shards in turn, so shard 1/2 gets games 3, 4, 7 and 8. The first game in the
  // record is therefore 3, the one the messages below name.
  ASSERT_EQ(
      run_program({VESK_MATCH, "--games", "8", "--seed", "7", "--shard", "1/2", "--record", record},
                  "")
          .exit_status,
      0);
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--seed", "8", "--shard", "1/2", "--resume"}, "game 3 belongs to another match"},
      {{"--seed", "7", "--shard", "0/2", "--resume"}, "game 3 is not in shard 0/2"},
      {{"--seed", "7", "--shard", "1/2"}, "already holds games: add --resume"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {VESK_MATCH, "--games", "8", "--record", record};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// SIGTERM in the middle of a long run: the summary counts exactly the games recorded.
void check_termination_signal(const std::string& concurrency) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string output = dir.file("out.txt");
  // 100000 games are far more than should finish before the signal, so the runner is stopped in
  // mid-match. Its output goes to a file, read after it has ended.
  const pid_t pid = start_program(
      {VESK_MATCH, "--games", "100000", "--concurrency", concurrency, "--record", record}, output);
  ASSERT_TRUE(wait_for_games(record, 10));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  // True when the runner ended by itself with an exit status; a runner killed outright by the
  // signal would fail here.
  ASSERT_TRUE(WIFEXITED(status));
  // The shell's convention for a stop by signal: SIGTERM is 15, so the status is 143.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string out = read_file(output);
  EXPECT_NE(out.find("stopped by signal 15\n"), std::string::npos) << out;
  // The summary counts exactly the games in the record.
  const long games = static_cast<long>(checked_records(record).size());
  long wins[2] = {}, draws = 0;
  ASSERT_EQ(std::sscanf(summary_line(out, "A: ").c_str(), "A: %ld %*s %ld", &wins[0], &draws), 2);
  ASSERT_EQ(std::sscanf(summary_line(out, "B: ").c_str(), "B: %ld", &wins[1]), 1);
  // A's wins, B's wins and the draws, taken from A's line alone, cover each game once, so a game
  // counted but not recorded, or the reverse, breaks the sum.
  EXPECT_EQ(wins[0] + wins[1] + draws, games);
}

TEST(MatchTest, TerminationSignalStopsWithTheSummarySoFar) {
  for (const char* concurrency : {"1", "2"}) {
    SCOPED_TRACE(concurrency);
    check_termination_signal(concurrency);
  }
}

// An engine that is thinking (here: never answers) does not hold up a stop by signal until its
// timeout runs out.
TEST(MatchTest, TerminationSignalDoesNotWaitForAThinkingEngine) {
  ScratchDir dir;
  const std::string stall = std::string(FAKE_ENGINE) + " stall";
  // The timeout of 600 s is far above the 60 s allowed below, so a runner that waits for the
  // engine cannot pass by chance.
  const pid_t pid = start_program(
      {VESK_MATCH, "--black", stall, "--white", stall, "--openings", "none", "--timeout", "600"},
      dir.file("out.txt"));
  // The fake engine stalls on its second genmove, at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Taken before the kill, so that the whole stop is measured.
  const auto signalled = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_LT(seconds, 60) << "the runner waited for the engine's answer";
  // The signal cut the game off, so the engine must not be charged with a loss for it.
  EXPECT_EQ(read_file(dir.file("out.txt")).find("forfeit"), std::string::npos);
}

TEST(MatchTest, SprtStopsEarlyAgainstAStrongerEngineAndRunsOnBetweenEqualOnes) {
  // Both engines of the decided matches are deterministic (a searching Vesk against the
  // most-flips engine), so the test decides the same way at every run.
  const std::string searching = std::string(VESK_BINARY) + " --level 1";
  // The optional ALPHA and BETA of --sprt left out, with an option after it.
  const EngineRun strong = run_program({VESK_MATCH, "--black", searching, "--white",
                                        MOST_FLIPS_ENGINE, "--sprt", "0", "50", "--games", "400"},
                                       "");
  ASSERT_EQ(strong.exit_status, 0) << strong.err;
  const std::string sprt = summary_line(strong.out, "SPRT ");
  // Of the two Elo values, 0 and 50, accepting H1 favours the second: the searching engine is
  // clearly the stronger one.
  EXPECT_NE(sprt.find(": H1 accepted"), std::string::npos) << strong.out;
  EXPECT_LT(lines_starting(strong.out, "game ").size(), 400u);
  // An even count means that the match stopped between pairs, so each opening was played with both
  // colours.
  EXPECT_EQ(lines_starting(strong.out, "game ").size() % 2, 0u);

  // Games still running when the test decides are stopped and left out of the record.
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const EngineRun concurrent =
      run_program({VESK_MATCH, "--black", searching, "--white", MOST_FLIPS_ENGINE, "--sprt", "0",
                   "50", "--games", "400", "--concurrency", "3", "--record", record},
                  "");
  ASSERT_EQ(concurrent.exit_status, 0) << concurrent.err;
  EXPECT_NE(summary_line(concurrent.out, "SPRT ").find(": H1 accepted"), std::string::npos)
      << concurrent.out;
  const std::size_t played = lines_starting(concurrent.out, "game ").size();
  EXPECT_LT(played, 400u);
  // Game lines and record entries must agree: a game printed but not recorded, or recorded though
  // stopped, makes the counts differ.
  EXPECT_EQ(checked_records(record).size(), played);

  // All four values are given, and -10 must be read as a number, not as an option. Forty games are
  // too few to decide at such small error rates, so the match runs to its end.
  const EngineRun equal =
      run_program({VESK_MATCH, "--games", "40", "--sprt", "-10", "10", "0.01", "0.01"}, "");
  ASSERT_EQ(equal.exit_status, 0) << equal.err;
  EXPECT_EQ(lines_starting(equal.out, "game ").size(), 40u);
  EXPECT_NE(summary_line(equal.out, "SPRT ").find(": undecided"), std::string::npos) << equal.out;
}

TEST(MatchTest, AnswersEndingInCarriageReturnAreAccepted) {
  const std::string engine = std::string(MOST_FLIPS_ENGINE) + " crlf";
  const EngineRun run =
      run_program({VESK_MATCH, "--black", engine, "--white", engine, "--games", "4"}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // A carriage return left on the answer would spoil the move and show up as a forfeit.
  EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
  EXPECT_EQ(lines_starting(run.out, "game ").size(), 4u);
}

TEST(MatchTest, ForfeitReasonShowsBesideTheProgressLineOnATerminal) {
  const std::string fake = std::string(FAKE_ENGINE) + " illegal";
  // script hands this string to a shell, so the single quotes keep the engine's path and argument
  // together as one value of --white.
  const std::string command =
      std::string(VESK_MATCH) + " --white '" + fake + "' --games 4 --openings none";
  // script runs the command on a pseudo-terminal, where the runner shows its progress line. -q
  // leaves out script's own messages, -e passes on the exit status and -c gives the command.
  const EngineRun run = run_program({"/usr/bin/script", "-qec", command, "/dev/null"}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Each reason has a line of its own; after the first, the progress line is cleared for it.
  EXPECT_NE(run.out.find("\ngame 1: black A, white B: forfeit by white engine B ("),
            std::string::npos)
      << run.out;
  // The runner must return to the start of the line and erase to its end, so that no progress text
  // is left around the reason.
  EXPECT_NE(run.out.find("\r\033[Kgame 2: black B, white A: forfeit by black engine B ("),
            std::string::npos)
      << run.out;
  // B alone misbehaves, and it forfeits with either colour, so A wins all four games.
  EXPECT_NE(run.out.find("game 4/4: A scores 100.0%"), std::string::npos) << run.out;
}

// "2026-12-15T13:45:01.234Z game 2 > 7 reset_board": a time, game 1 or 2, a direction, a line.
bool stamped_log_line(const std::string& line) {
  // In this template 0 stands for a digit, > for one of the four direction marks, and the other
  // characters for themselves. One digit is enough for the two games played.
  const std::string pattern = "0000-00-00T00:00:00.000Z game 0 > ";
  // Checked first because the loop reads line[k] for the whole pattern. A longer line is fine,
  // since what follows the prefix is free.
  if (line.size() < pattern.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const char c = line[k];
    // isdigit is undefined for most negative values, which a plain char can hold, hence the cast.
    const bool fits = pattern[k] == '0'   ? std::isdigit(static_cast<unsigned char>(c)) != 0
                      : pattern[k] == '>' ? std::string("<>#|").find(c) != std::string::npos
                                          : c == pattern[k];
    if (!fits) return false;
  }
  return true;
}

// Every log line carries its time and game.
TEST(MatchTest, EngineLogKeepsStandardErrorAndCommandsWithGameAndTime) {
  ScratchDir dir;
  const std::string logs = dir.file("logs");
  const EngineRun run = run_program({VESK_MATCH, "--games", "2", "--engine-log", logs}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  for (const char* engine : {"A", "B"}) {
    SCOPED_TRACE(engine);
    const std::string errors = read_file(logs + "/engine-" + engine + ".stderr");
    const std::string commands = read_file(logs + "/engine-" + engine + ".commands");
    for (const std::string& log : {errors, commands}) {
      std::istringstream lines(log);
      // An empty log has no lines and would pass here; the searches below show that both hold
      // something.
      for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(stamped_log_line(line)) << line;
      }
    }
    // The engine echoes every line it reads to its standard error.
    EXPECT_NE(errors.find(" game 1 | 7 reset_board\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" game 2 | 7 reset_board\n"), std::string::npos) << errors;
    // In the commands log > marks a line sent to the engine and < one that came back.
    EXPECT_NE(commands.find(" game 1 > 7 reset_board\n"), std::string::npos) << commands;
    EXPECT_NE(commands.find(" game 2 < =7\n"), std::string::npos) << commands;
    EXPECT_NE(commands.find(" game 2 > 5 quit\n"), std::string::npos) << commands;
  }
}

// The lines of a summary that give the results, without the ones about timing and files.
std::vector<std::string> results(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    // The digit at index 3 picks `A: 1 win` and leaves out other lines that begin with the label.
    // The length is tested first, as line[3] needs four characters.
    const bool engine_line = line.size() > 3 && (line[0] == 'A' || line[0] == 'B') &&
                             line[1] == ':' && std::isdigit(static_cast<unsigned char>(line[3]));
    if (engine_line || line.rfind("pairs: ", 0) == 0 || line.rfind("Elo ", 0) == 0 ||
        line.rfind("SPRT ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> sorted_game_lines(const std::string& out) {
  std::vector<std::string> lines = lines_starting(out, "game ");
  // Concurrent games may finish in any order, so sorting lets the lists be compared by content.
  // The order is by text: `game 10` comes before `game 2`.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(MatchTest, ConcurrentGamesAreTheGamesOfOneAtATime) {
  // Deterministic engines: a game depends only on its opening and colours, which its number gives.
  ScratchDir dir;
  std::string out[2];
  std::map<long, GameRecord> games[2];
  const char* concurrency[2] = {"1", "3"};
  for (int run = 0; run < 2; ++run) {
    const std::string record = dir.file(std::string("games-") + concurrency[run] + ".ggf");
    const EngineRun played = run_program(
        {VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE, "--games", "30",
         "--seed", "5", "--concurrency", concurrency[run], "--record", record},
        "");
    ASSERT_EQ(played.exit_status, 0) << played.err;
    out[run] = played.out;
    games[run] = checked_records(record);
  }
  // Shows that the second run really played three games at a time; without it, equal results would
  // prove little.
  EXPECT_NE(out[1].find(", 3 games at a time\n"), std::string::npos) << out[1];
  EXPECT_EQ(sorted_game_lines(out[0]), sorted_game_lines(out[1]));
  EXPECT_EQ(results(out[0]), results(out[1]));
  // The sizes matter because the loop below walks the first map and would miss games that are in
  // the second alone.
  ASSERT_EQ(games[0].size(), 30u);
  ASSERT_EQ(games[1].size(), 30u);
  for (const auto& [number, game] : games[0]) {
    EXPECT_EQ(game.moves, games[1].at(number).moves) << number;
  }
}

TEST(MatchTest, ConcurrentGamesForfeitAndLogOnTheirOwn) {
  ScratchDir dir;
  const std::string logs = dir.file("logs");
  const std::string fake = std::string(FAKE_ENGINE) + " crash";
  const EngineRun run =
      run_program({VESK_MATCH, "--black", fake, "--white", fake, "--games", "6", "--openings",
                   "none", "--concurrency", "2", "--engine-log", logs},
                  "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::vector<std::string> expected;
  for (int game = 1; game <= 6; ++game) {
    const char black = game % 2 == 1 ? 'A' : 'B';
    const char white = game % 2 == 1 ? 'B' : 'A';
    expected.push_back("game " + std::to_string(game) + ": black " + black + ", white " + white +
                       ": forfeit by black engine " + black + " (" + fake +
                       "): sent '12 genmove black', received nothing: the engine ended (killed "
                       "by signal 6)");
  }
  // Sorted as text, to match what sorted_game_lines gives.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_game_lines(run.out), expected);
  // Each slot keeps logs of its own; between them they saw every game.
  long games_logged = 0;
  for (const char* slot : {"1", "2"}) {
    const std::string commands = read_file(logs + "/engine-A-" + slot + ".commands");
    // Without the ++at, find() would return the same place again. The assignment sits in the
    // condition so that npos ends the loop before anything is counted.
    for (std::size_t at = 0; (at = commands.find("> 7 reset_board\n", at)) != std::string::npos;
         ++at) {
      ++games_logged;
    }
  }
  // Engine A gets one reset_board for each of the six games, in whichever slot played it.
  EXPECT_EQ(games_logged, 6);
  EXPECT_EQ(read_file(logs + "/engine-A.commands"), "");
}

// Writes the lines of `record` into `count` files by the shard of their game, as shards would.
std::vector<std::string> split_by_shard(const std::string& record, long count,
                                        const ScratchDir& dir) {
  std::vector<std::string> paths;
  for (long index = 0; index < count; ++index) {
    paths.push_back(dir.file("split-" + std::to_string(index) + ".ggf"));
    // Creates the file empty, so that a shard without games still has one to merge.
    write_file(paths.back(), "");
  }
  std::istringstream lines(read_file(record));
  for (std::string line; std::getline(lines, line);) {
    GameRecord game;
    std::string error;
    EXPECT_TRUE(parse_ggf(line, &game, &error)) << error;
    // Pairs stay together: with 3 files, games 1 and 2 go to index 0, 3 and 4 to 1, 5 and 6 to 2,
    // and 7 and 8 to 0 again. getline took the newline off, so it is put back.
    write_file(paths[static_cast<std::size_t>(((game.number - 1) / 2) % count)], line + "\n", true);
  }
  return paths;
}

EngineRun merge(const std::vector<std::string>& files, const std::vector<std::string>& more = {}) {
  std::vector<std::string> argv = {VESK_MATCH, "--merge"};
  argv.insert(argv.end(), files.begin(), files.end());
  argv.insert(argv.end(), more.begin(), more.end());
  return run_program(argv, "");
}

TEST(MatchTest, MergedRecordsSumUpAsTheWholeMatch) {
  ScratchDir dir;
  const std::string whole = dir.file("whole.ggf");
  const EngineRun played =
      run_program({VESK_MATCH, "--games", "40", "--concurrency", "2", "--record", whole}, "");
  ASSERT_EQ(played.exit_status, 0) << played.err;
  const std::vector<std::string> parts = split_by_shard(whole, 3, dir);
  const EngineRun merged = merge(parts);
  ASSERT_EQ(merged.exit_status, 0) << merged.err;
  // The parts give the games in another order than the whole match, and the totals must not depend
  // on it.
  EXPECT_EQ(results(merged.out), results(played.out)) << merged.out;
  EXPECT_NE(merged.out.find("merged: 40 games from 3 files\n"), std::string::npos);
  // With the sequential test: the same verdict from the parts as from the whole record.
  const std::vector<std::string> sprt = {"--sprt", "-20", "20"};
  const EngineRun parts_sprt = merge(parts, sprt);
  const EngineRun whole_sprt = merge({whole}, sprt);
  // Without this check two summaries that both lack an SPRT line would pass as equal.
  EXPECT_NE(summary_line(parts_sprt.out, "SPRT ").find("LLR"), std::string::npos);
  EXPECT_EQ(results(parts_sprt.out), results(whole_sprt.out));

  // Each game of the first part is also in the whole record, so the merge must refuse and name
  // both files.
  const EngineRun twice = merge({parts[0], whole});
  EXPECT_EQ(twice.exit_status, 1);
  EXPECT_NE(twice.err.find(" appears twice: in " + parts[0] + " and " + whole + "\n"),
            std::string::npos)
      << twice.err;
  const std::string other = dir.file("other.ggf");
  ASSERT_EQ(
      run_program({VESK_MATCH, "--games", "2", "--seed", "9", "--record", other}, "").exit_status,
      0);
  // Both records hold games 1 and 2 but from different seeds, so the error must be about another
  // match and not about a game appearing twice.
  const EngineRun mixed = merge({whole, other});
  EXPECT_EQ(mixed.exit_status, 1);
  EXPECT_NE(mixed.err.find(other + ": game 1 belongs to another match"), std::string::npos)
      << mixed.err;
}

TEST(MatchTest, ShardsPlayTheirPairsOfTheWholeMatch) {
  ScratchDir dir;
  // The options that the whole match and its shards have in common. The engines are deterministic,
  // so games can be compared move by move and not just by opening.
  const std::vector<std::string> match = {VESK_MATCH, "--black",         MOST_FLIPS_ENGINE,
                                          "--white",  MOST_FLIPS_ENGINE, "--games",
                                          "30",       "--seed",          "4"};
  std::vector<std::string> argv = match;
  const std::string whole = dir.file("whole.ggf");
  argv.insert(argv.end(), {"--record", whole});
  const EngineRun played = run_program(argv, "");
  ASSERT_EQ(played.exit_status, 0) << played.err;
  const std::map<long, GameRecord> whole_games = checked_records(whole);
  constexpr long kShards = 3;
  std::vector<std::string> shards;
  for (long index = 0; index < kShards; ++index) {
    shards.push_back(dir.file("shard-" + std::to_string(index) + ".ggf"));
    // Starts again from the shared options, so that the previous shard's do not pile up.
    argv = match;
    argv.insert(argv.end(), {"--shard", std::to_string(index) + "/" + std::to_string(kShards),
                             "--concurrency", "2", "--record", shards.back()});
    const EngineRun shard = run_program(argv, "");
    ASSERT_EQ(shard.exit_status, 0) << shard.err;
    // Each shard holds whole pairs, with the openings and colours the whole match gave them.
    for (const auto& [number, game] : checked_records(shards.back())) {
      // 15 pairs over 3 shards are 5 pairs each; shard 1, for example, gets games 3 and 4, then 9
      // and 10.
      EXPECT_EQ((number - 1) / 2 % kShards, index) << number;
      EXPECT_EQ(game.moves, whole_games.at(number).moves) << number;
    }
  }
  const EngineRun merged = merge(shards);
  ASSERT_EQ(merged.exit_status, 0) << merged.err;
  EXPECT_EQ(results(merged.out), results(played.out));
  // The count shows that no game was lost: the loop above checks the games a shard holds, not
  // those it lacks.
  EXPECT_NE(merged.out.find("merged: 30 games from 3 files\n"), std::string::npos) << merged.out;
}

}  // namespace
