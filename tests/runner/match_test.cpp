// The match runner, through its executable, against real and misbehaving engines.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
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
#include "json_reader.h"
#include "notation.h"
#include "processors.h"
#include "record.h"
#include "rules.h"
#include "run_results.h"
#include "schedule.h"

namespace {

constexpr std::size_t kDefaultOpeningPlies = 8;

MoveList first_moves(const GameRecord& record, std::size_t count) {
  return MoveList(record.moves.begin(),
                  record.moves.begin() + static_cast<long>(std::min(count, record.moves.size())));
}

std::string summary_line(const std::string& out, const std::string& prefix) {
  const std::vector<std::string> lines = lines_starting(out, prefix);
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
    ASSERT_EQ(std::sscanf(games[k].c_str(), "game %d: black %c, white %c: Black %d White %d: %n",
                          &number, &black_player, &white_player, &black, &white, &used),
              5);
    EXPECT_EQ(number, static_cast<int>(k) + 1);
    // Pairs: A plays Black in odd games.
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
  long wins[2] = {}, drawn[2] = {}, losses[2] = {};
  for (int k = 0; k < 2; ++k) {
    const std::string label(1, static_cast<char>('A' + k));
    ASSERT_EQ(std::sscanf(summary_line(run.out, label + ": ").c_str() + 3, "%ld %*s %ld %*s %ld",
                          &wins[k], &drawn[k], &losses[k]),
              3)
        << run.out;
  }
  EXPECT_EQ(wins[0] + wins[1], decided);
  EXPECT_EQ(wins[0], losses[1]);
  EXPECT_EQ(drawn[0], draws);
  EXPECT_EQ(drawn[1], draws);
  EXPECT_NE(run.out.find("pairs: 25;"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("openings: random 8 plies, seed 1\n"), std::string::npos);
}

// A forfeited game has no disc difference: the average is over the finished games, and once a
// game was forfeited the summary says how many those are, as the results file does.
TEST(MatchTest, TheDiscAverageIsOverTheFinishedGamesAndSaysSo) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string results = dir.file("results.json");
  // A forfeits every second game it plays, at its first move.
  const EngineRun run = run_program(
      {VESK_MATCH, "--black", std::string(MOST_FLIPS_ENGINE) + " forfeit-every 2", "--white",
       MOST_FLIPS_ENGINE, "--games", "6", "--record", record, "--results", results},
      "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  long finished = 0;
  int a_discs = 0;
  for (const auto& [number, game] : checked_records(record)) {
    if (game.forfeit_side >= 0) continue;
    ++finished;
    a_discs += a_plays_black(number) ? game.difference : -game.difference;
  }
  ASSERT_EQ(finished, 3);
  char expected[2][96];
  for (int engine = 0; engine < 2; ++engine) {
    std::snprintf(expected[engine], sizeof expected[engine],
                  ", average disc difference %+.2f over 3 finished games",
                  (engine == 0 ? a_discs : -a_discs) / 3.0);
  }
  JsonValue value;
  ASSERT_TRUE(JsonReader::read(read_file(results), &value));
  for (int engine = 0; engine < 2; ++engine) {
    const std::string line = summary_line(run.out, engine == 0 ? "A: " : "B: ");
    EXPECT_EQ(line.find(" (3 by forfeit)") != std::string::npos, engine == 0) << run.out;
    EXPECT_EQ(line.substr(line.rfind(", average")), expected[engine]) << run.out;
    const JsonValue& tally = value["engines"][engine];
    EXPECT_EQ(tally["finished"].number, 3);
    EXPECT_NEAR(tally["average_disc_difference"].number, (engine == 0 ? a_discs : -a_discs) / 3.0,
                1e-9);
  }
}

// The pair statistics count whole pairs: the game of an odd --games that has no partner is in
// the results but not in the Elo, and the summary says so, for a match and for each pairing of a
// tournament.
TEST(MatchTest, AnOddGameCountSaysWhatTheEloLeavesOut) {
  const std::string flips = std::string("cmd=") + MOST_FLIPS_ENGINE;
  const std::string note =
      "unpaired: 1 game whose partner (the opening with colours swapped) was not played, as "
      "after an odd --games: in the results, not in the pairs or the Elo";
  struct Case {
    std::vector<std::string> arguments;
    std::string pairs;  // the line of the pairs, or of a pairing, that the note follows
    bool note;
  };
  const Case cases[] = {
      {{"--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE, "--games", "5"},
       "pairs: 2; A's points per pair",
       true},
      {{"--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE, "--games", "4"},
       "pairs: 2; A's points per pair",
       false},
      {{"--engine", "name=X", flips, "--engine", "name=Y", flips, "--engine", "name=Z", flips,
        "--games", "3"},
       "  X vs Y: 3 games:",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[c.arguments.size() - 1]);
    std::vector<std::string> argv = {VESK_MATCH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const EngineRun run = run_program(argv, "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line, after;
    while (std::getline(lines, line)) {
      if (line.rfind(c.pairs, 0) == 0) std::getline(lines, after);
    }
    if (c.note) {
      EXPECT_EQ(after.substr(after.find_first_not_of(' ')), note) << run.out;
    } else {
      EXPECT_EQ(run.out.find("unpaired"), std::string::npos) << run.out;
    }
  }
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
      // Blanks and a carriage return end a line as in every file and protocol: every answer
      // before this one was taken.
      {"blanks", "'=12 pass please'", "not a square"},
      // A NUL makes the line malformed: the square before it is not taken.
      {"nul", "'=12 d6\\x00 extra junk'",
       "a malformed line: column 7 holds the byte \\x00, which is no text"},
      {"pass", "'=12 -'", "an illegal pass: a square is legal"},
      {"refuse", "'?12 no idea'", "the engine refused"},
      {"crash", "nothing", "the engine ended (killed by signal 6)"},
      {"exit", "nothing", "the engine ended (exited with status 3)"},
      {"stall", "nothing", "no answer within 0.5 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string fake = std::string(FAKE_ENGINE) + " " + c.mode;
    // Only the stalling engine waits out its timeout; the others get time to spare.
    const char* timeout = std::string(c.mode) == "stall" ? "0.5" : "5";
    const EngineRun run = run_program({VESK_MATCH, "--black", fake, "--white", fake, "--games", "2",
                                       "--openings", "none", "--timeout", timeout},
                                      "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    // Black fails on its second genmove. Both engines start afresh after a forfeit, so the
    // second game, colours swapped, fails the same way.
    const std::string expected =
        "(" + fake + "): sent '12 genmove black', received " + c.received + ": " + c.problem;
    EXPECT_EQ(lines_starting(run.out, "game "),
              (std::vector<std::string>{
                  "game 1: black A, white B: forfeit by black engine A " + expected,
                  "game 2: black B, white A: forfeit by black engine B " + expected}));
    EXPECT_EQ(summary_line(run.out, "A: "),
              "A: 1 win, 0 draws, 1 loss (1 by forfeit), score 50.0%, no game finished for a disc "
              "difference");
  }
}

// The help and the parser come from one table: every option the help lists is read, none is
// unknown, and every option the parser knows is in the help.
TEST(MatchTest, EveryOptionInTheHelpIsRead) {
  const EngineRun help = run_program({VESK_MATCH, "--help"}, "");
  ASSERT_EQ(help.exit_status, 0);
  std::istringstream lines(help.out);
  std::string line;
  int listed = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  --", 0) != 0) continue;
    const std::string option = line.substr(2, line.find(' ', 2) - 2);
    if (option == "--help") continue;
    ++listed;
    const EngineRun run = run_program({VESK_MATCH, option}, "");
    SCOPED_TRACE(option);
    EXPECT_NE(run.exit_status, 0);
    EXPECT_EQ(run.err.find("unknown option"), std::string::npos) << run.err;
  }
  EXPECT_GT(listed, 20);
}

TEST(MatchTest, CommandLineMistakesNameTheOption) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{"--help"}, 0, ""},
      {{"--colour", "red"}, 2, "vesk-match: unknown option '--colour'\n"},
      {{"--games"}, 2, "vesk-match: --games needs a value\n"},
      {{"--games", "many"}, 2, "vesk-match: --games takes a number from 1, not 'many'\n"},
      // A number out of range is refused, never clamped to the largest that fits.
      {{"--games", "99999999999999999999"},
       2,
       "vesk-match: --games takes a number from 1, not '99999999999999999999'\n"},
      {{"--seed", "99999999999999999999999"},
       2,
       "vesk-match: --seed takes a whole number from 0 to 18446744073709551615, not "
       "'99999999999999999999999'\n"},
      {{"--concurrency", "99999999999999999999"},
       2,
       "vesk-match: --concurrency takes a number from 1 to 256, not '99999999999999999999'\n"},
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
      {{"--sprt", "10", "0"}, 2, "vesk-match: --sprt takes ELO0 below ELO1, not 10 and 0\n"},
      // Bounds past the scores games can tell apart: the test would weigh nothing.
      {{"--sprt", "-1e308", "0"},
       2,
       "vesk-match: --sprt takes ELO0 from -1000 to 1000 Elo, not -1e+308\n"},
      {{"--merge", "a.ggf", "--sprt", "0", "1001"},
       2,
       "vesk-match: --sprt takes ELO1 from -1000 to 1000 Elo, not 1001\n"},
      {{"--sprt", "0", "300", "--sprt-model", "normalized"},
       2,
       "vesk-match: --sprt takes ELO1 from -200 to 200 normalized Elo, not 300\n"},
      {{"--sprt", "0", "10", "1", "0.05"},
       2,
       "vesk-match: --sprt takes ALPHA above 0 and below 1, not 1\n"},
      {{"--sprt", "0", "10", "0.05", "0"},
       2,
       "vesk-match: --sprt takes BETA above 0 and below 1, not 0\n"},
      // Unequal rates, each valid alone, whose bounds would cross.
      {{"--sprt", "0", "10", "0.7", "0.3"},
       2,
       "vesk-match: --sprt takes ALPHA + BETA below 1, not 0.7 + 0.3: the bounds of H0 and H1 "
       "would cross\n"},
      {{"--sprt", "0", "10", "0.05", "--games", "2"},
       2,
       "vesk-match: --sprt takes ELO0 ELO1 and optionally ALPHA BETA, both or neither\n"},
      {{"--sprt-model", "normalized"},
       2,
       "vesk-match: --sprt-model sets the scale of --sprt's bounds: give it with --sprt\n"},
      {{"--sprt", "0", "10", "--sprt-model", "probit"},
       2,
       "vesk-match: --sprt-model takes logistic or normalized, not 'probit'\n"},
      {{"--merge", "--games", "2"}, 2, "vesk-match: --merge needs record files\n"},
      {{"--time-margin", "50"},
       2,
       "vesk-match: --time-margin sets how late a move may answer on a clock: give it with --tc, "
       "--st or an engine's tc=\n"},
      {{"--merge", "x.ggf", "--time-margin", "50"},
       2,
       "vesk-match: --time-margin does not apply to --merge, which sums up records played "
       "already\n"},
      {{"--merge", "/nonexistent.ggf"}, 1, "vesk-match: cannot read '/nonexistent.ggf'\n"},
      {{"--white", "/nonexistent/engine"},
       1,
       "vesk-match: cannot run '/nonexistent/engine': No such file or directory\n"},
      // A program's name is outside text: shown escaped, as the results file writes it.
      {{"--white", "/nonexistent/\x1b[2Jengine"},
       1,
       "vesk-match: cannot run '/nonexistent/\\x1b[2Jengine': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {VESK_MATCH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const EngineRun run = run_program(argv, "");
    SCOPED_TRACE(c.arguments[0]);
    EXPECT_EQ(run.exit_status, c.status);
    if (c.status == 0) {
      EXPECT_EQ(run.out.rfind("usage: vesk-match", 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    } else {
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
    if (number % 2 == 0) {
      EXPECT_EQ(first_moves(game, kDefaultOpeningPlies),
                first_moves(games.at(number - 1), kDefaultOpeningPlies));
    }
  }
  EXPECT_GE(distinct.size(), 95u);
  EXPECT_GE(openings.size(), 48u);
}

// The squares of a whole game, without its passes: the lowest legal square at every move.
std::string finished_game() {
  Othello position = kStartPosition;
  std::string moves;
  while (!position.game_over) {
    if (must_pass(position)) {
      play(&position, kPass);
      continue;
    }
    const int square = std::countr_zero(legal_squares(position));
    moves += move_text(square, kNumberedPassWord);
    play(&position, square);
  }
  return moves;
}

TEST(MatchTest, OpeningsFileIsPlayedInOrderFromStart) {
  ScratchDir dir;
  const std::string openings = dir.file("openings.txt");
  write_file(openings,
             "# two openings\n"
             "f5d6c3\n"
             "\n"
             "  F5 F6 e6   # with spaces\n");
  const std::string record = dir.file("games.ggf");
  const EngineRun run = run_program(
      {VESK_MATCH, "--games", "6", "--openings", openings, "--start", "2", "--record", record}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<long, GameRecord> games = checked_records(record);
  ASSERT_EQ(games.size(), 6u);
  const MoveList second = {37, 45, 44};  // f5 f6 e6
  const MoveList first = {37, 43, 18};   // f5 d6 c3
  const MoveList expected[] = {second, second, first, first, second, second};
  for (long number = 1; number <= 6; ++number) {
    EXPECT_EQ(first_moves(games.at(number), 3), expected[number - 1]) << number;
  }

  // A line must be text, and moves that are legal and leave a game to play: else the run stops
  // before any game, naming the file and the line.
  const std::string no_text = ", which is no text: a line holds moves such as f5d6c3\n";
  struct Case {
    std::string text;
    std::string message;  // after "vesk-match: FILE:"
  };
  const Case cases[] = {
      {"f5d6\nf5 d6 c3 x9\n", "2: 'x9' is not a legal move here\n"},
      {"f5 f5\n", "1: 'f5' is not a legal move here\n"},
      // A mark of UTF-8 text at the start is no move, shown escaped rather than cut in half.
      {"\xef\xbb\xbf"
       "f5d6\n",
       "1: '\\xef\\xbb' is not a legal move here\n"},
      {std::string("f5d6\0c3\n", 9), "1: column 5 holds the byte \\x00" + no_text},
      {std::string("f5d6\n\0\n", 7), "2: column 1 holds the byte \\x00" + no_text},
      {"f5d6\x1b[2Jc3\n", "1: column 5 holds the byte \\x1b" + no_text},
      {"f5d6 # caf\xe9\n", "1: column 11 holds the byte \\xe9" + no_text},
      {"f5d6c3\rd3\n", "1: column 7 holds the byte \\x0d" + no_text},
      {finished_game() + "\n",
       "1: the game is over after these moves: an opening must leave a game to play\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    write_file(openings, c.text);
    const EngineRun bad = run_program({VESK_MATCH, "--games", "2", "--openings", openings}, "");
    EXPECT_EQ(bad.exit_status, 1);
    EXPECT_EQ(bad.err, "vesk-match: " + openings + ":" + c.message);
    EXPECT_EQ(bad.out, "");
  }
  // Text as editors write it: tabs between moves, a carriage return before the line feed, UTF-8
  // in a comment.
  write_file(openings, "f5\td6 c3\r\nf5d6 # \xc3\xa9 \t\r\n");
  const EngineRun good = run_program({VESK_MATCH, "--games", "4", "--openings", openings}, "");
  EXPECT_EQ(good.exit_status, 0) << good.err;
  // What is no file to read is named as such, not read as a file without openings.
  const std::string folder = openings.substr(0, openings.rfind('/'));
  for (const auto& [path, what] :
       {std::pair<std::string, std::string>{folder, "a directory"}, {"/dev/zero", "a device"}}) {
    const EngineRun refused = run_program({VESK_MATCH, "--games", "2", "--openings", path}, "");
    EXPECT_EQ(refused.exit_status, 1);
    std::string message = "vesk-match: '";
    message += path + "': it is " + what + ", not an opening suite\n";
    EXPECT_EQ(refused.err, message);
  }
}

long line_count(const std::string& path) {
  const std::string text = read_file(path);
  return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// Waits until the record at `path` holds `games` lines; false after a generous minute.
bool wait_for_games(const std::string& path, long games) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (line_count(path) < games) {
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
  const bool halfway = wait_for_games(broken, games / 2);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  const long before = line_count(broken);
  ASSERT_TRUE(halfway);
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
  ASSERT_EQ(resumed_games.size(), static_cast<std::size_t>(games));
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
    const std::string broken = dir.file(std::string("broken-") + concurrency + ".ggf");
    std::vector<std::string> argv = match;
    argv.insert(argv.end(), {"--record", broken, "--concurrency", concurrency});
    check_killed_run_resumes(argv, broken, kGames, whole_games);
  }
}

// The record's text as runs wrote it before match keys held the games planned and the shard.
std::string without_size(const std::string& text) {
  std::string old;
  std::size_t at = 0;
  for (std::size_t key; (key = text.find("MK[", at)) != std::string::npos;) {
    const std::size_t end = text.find(']', key);
    const std::size_t size = text.find(" | games ", key);
    old += text.substr(at, std::min(size, end) - at);
    at = end;
  }
  return old + text.substr(at);
}

TEST(MatchTest, ResumeRefusesARecordOfAnotherMatchOrShardNamingWhatDiffers) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  ASSERT_EQ(
      run_program({VESK_MATCH, "--games", "8", "--seed", "7", "--shard", "1/2", "--record", record},
                  "")
          .exit_status,
      0);
  // As a run before match keys held the size would have written it: games 3, 4, 7 and 8.
  const std::string old_record = dir.file("old.ggf");
  write_file(old_record, without_size(read_file(record)));
  std::string foreign_text = read_file(record);
  foreign_text.replace(foreign_text.find("GN[7]"), 5, "GN[999]");
  const std::string foreign = dir.file("foreign.ggf");
  write_file(foreign, foreign_text);
  struct Case {
    std::string file;
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {record,
       {"--games", "8", "--seed", "8", "--shard", "1/2", "--resume"},
       "game 3 belongs to another match: its openings are 'random 8 plies, seed 7', this run's "
       "'random 8 plies, seed 8'"},
      {record,
       {"--games", "8", "--seed", "7", "--shard", "1/2", "--white", MOST_FLIPS_ENGINE, "--resume"},
       "game 3 belongs to another match: its engine B is '" + std::string(VESK_BINARY) +
           "', this run's '" + MOST_FLIPS_ENGINE + "'"},
      {record,
       {"--games", "8", "--seed", "7", "--shard", "1/2", "--tc", "10", "--resume"},
       "game 3 belongs to another match: its clock is 'none', this run's '10+0'"},
      {record,
       {"--games", "4", "--seed", "7", "--shard", "1/2", "--resume"},
       "game 3 was played for --games 8, more than --games 4 of this run: give --games 8 or more "
       "to resume it"},
      {record,
       {"--games", "8", "--seed", "7", "--shard", "0/2", "--resume"},
       "game 3 was played in shard 1/2, this run is shard 0/2"},
      {record,
       {"--games", "8", "--seed", "7", "--resume"},
       "game 3 was played in shard 1/2, this run is the whole run"},
      {record,
       {"--games", "8", "--seed", "7", "--shard", "1/2"},
       "already holds games: add --resume to continue that match"},
      {foreign,
       {"--games", "8", "--seed", "7", "--shard", "1/2", "--resume"},
       "game 999 is outside its match, which plans 8 games (GN 1 to 8)"},
      {old_record,
       {"--games", "4", "--seed", "7", "--shard", "1/2", "--resume"},
       "game 7 is beyond --games 4 of this run"},
      {old_record,
       {"--games", "8", "--seed", "7", "--shard", "0/2", "--resume"},
       "game 3 is not in shard 0/2"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {VESK_MATCH, "--record", c.file};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const EngineRun run = run_program(argv, "");
    SCOPED_TRACE(c.message);
    EXPECT_EQ(run.exit_status, 1);
    const std::string where = c.message.rfind("already", 0) == 0 ? " " : ": ";
    EXPECT_EQ(run.err, "vesk-match: " + c.file + where + c.message + "\n");
  }
}

// A match resumed with a larger --games plays on to it, with the games a whole run of that size
// plays; a record written before keys held the size extends alike.
TEST(MatchTest, ResumeExtendsAMatchToMoreGames) {
  ScratchDir dir;
  const std::vector<std::string> match = {
      VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE, "--seed", "5"};
  const auto run = [&match](const std::string& games, const std::string& record, bool resume) {
    std::vector<std::string> argv = match;
    argv.insert(argv.end(), {"--games", games, "--record", record});
    if (resume) argv.push_back("--resume");
    return run_program(argv, "");
  };
  const std::string whole = dir.file("whole.ggf");
  ASSERT_EQ(run("12", whole, false).exit_status, 0);
  const std::map<long, GameRecord> whole_games = checked_records(whole);
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old ? "a record without its size" : "a record with its size");
    const std::string record = dir.file(old ? "old.ggf" : "sized.ggf");
    ASSERT_EQ(run("6", record, false).exit_status, 0);
    if (old) write_file(record, without_size(read_file(record)));
    const EngineRun extended = run("12", record, true);
    ASSERT_EQ(extended.exit_status, 0) << extended.err;
    EXPECT_NE(extended.out.find("resumed: 6 games already played"), std::string::npos);
    const std::map<long, GameRecord> games = checked_records(record);
    ASSERT_EQ(games.size(), whole_games.size());
    for (const auto& [number, game] : whole_games) {
      EXPECT_EQ(games.at(number).moves, game.moves) << number;
    }
    const EngineRun merged = run_program({VESK_MATCH, "--merge", record}, "");
    EXPECT_NE(merged.out.find("\nmerged: 12 games from 1 file, of 12 planned\n"), std::string::npos)
        << merged.out;
  }
}

// SIGTERM in the middle of a long run: the summary counts exactly the games recorded.
void check_termination_signal(const std::string& concurrency) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string output = dir.file("out.txt");
  const pid_t pid = start_program(
      {VESK_MATCH, "--games", "100000", "--concurrency", concurrency, "--record", record}, output);
  ASSERT_TRUE(wait_for_games(record, 10));
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::string out = read_file(output);
  EXPECT_NE(out.find("stopped by signal 15\n"), std::string::npos) << out;
  // The summary counts exactly the games in the record.
  const long games = static_cast<long>(checked_records(record).size());
  long wins[2] = {}, draws = 0;
  ASSERT_EQ(std::sscanf(summary_line(out, "A: ").c_str(), "A: %ld %*s %ld", &wins[0], &draws), 2);
  ASSERT_EQ(std::sscanf(summary_line(out, "B: ").c_str(), "B: %ld", &wins[1]), 1);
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
  const pid_t pid = start_program(
      {VESK_MATCH, "--black", stall, "--white", stall, "--openings", "none", "--timeout", "600"},
      dir.file("out.txt"));
  // The fake engine stalls on its second genmove, at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto signalled = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  EXPECT_LT(seconds, 60) << "the runner waited for the engine's answer";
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
  EXPECT_NE(sprt.find(": H1 accepted"), std::string::npos) << strong.out;
  EXPECT_LT(lines_starting(strong.out, "game ").size(), 400u);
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
  EXPECT_EQ(checked_records(record).size(), played);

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
  EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
  EXPECT_EQ(lines_starting(run.out, "game ").size(), 4u);
}

TEST(MatchTest, ForfeitReasonShowsBesideTheProgressLineOnATerminal) {
  const std::string fake = std::string(FAKE_ENGINE) + " illegal";
  const std::string command =
      std::string(VESK_MATCH) + " --white '" + fake + "' --games 4 --openings none";
  const EngineRun run = run_program({"/usr/bin/script", "-qec", command, "/dev/null"}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Each reason has a line of its own; after the first, the progress line is cleared for it.
  EXPECT_NE(run.out.find("\ngame 1: black A, white B: forfeit by white engine B ("),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\r\033[Kgame 2: black B, white A: forfeit by black engine B ("),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("game 4/4: A scores 100.0%"), std::string::npos) << run.out;
}

// After a resume, the time left is that of the games still to play of all the run holds, at the
// pace of this run's games: on the terminal the last game's progress line has none left, and the
// page's progress says none either.
TEST(MatchTest, TimeLeftAfterAResumeCountsTheGamesLeftOfTheWholeRun) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string page = dir.file("page.html");
  const std::string match = std::string(VESK_MATCH) + " --black " + MOST_FLIPS_ENGINE +
                            " --white " + MOST_FLIPS_ENGINE + " --record " + record;
  ASSERT_EQ(run_program({"/bin/sh", "-c", match + " --games 4"}, "").exit_status, 0);
  const EngineRun run = run_program(
      {"/usr/bin/script", "-qec", match + " --games 8 --resume --report " + page, "/dev/null"}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_NE(run.out.find("resumed: 4 games already played"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("game 8/8: A scores"), std::string::npos) << run.out;
  const std::string text = read_file(page);
  const std::string open = "<script id=\"data\" type=\"application/json\">";
  const std::size_t from = text.find(open) + open.size();
  JsonValue data;
  ASSERT_TRUE(JsonReader::read(text.substr(from, text.find("</script>", from) - from), &data));
  EXPECT_EQ(data["progress"]["played"].number, 4);
  EXPECT_GT(data["progress"]["games_per_second"].number, 0);
  EXPECT_EQ(data["progress"]["seconds_left"].number, 0);
}

// "2026-12-15T13:45:01.234Z game 2 > 7 reset_board": a time, game 1 or 2, a direction, a line.
bool stamped_log_line(const std::string& line) {
  const std::string pattern = "0000-00-00T00:00:00.000Z game 0 > ";
  if (line.size() < pattern.size()) return false;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const char c = line[k];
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
      for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(stamped_log_line(line)) << line;
      }
    }
    // The engine echoes every line it reads to its standard error.
    EXPECT_NE(errors.find(" game 1 | 7 reset_board\n"), std::string::npos) << errors;
    EXPECT_NE(errors.find(" game 2 | 7 reset_board\n"), std::string::npos) << errors;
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
    const bool engine_line = line.size() > 3 && (line[0] == 'A' || line[0] == 'B') &&
                             line[1] == ':' && std::isdigit(static_cast<unsigned char>(line[3]));
    if (engine_line || line.rfind("pairs: ", 0) == 0 || line.rfind("Elo ", 0) == 0 ||
        line.rfind("normalized Elo: ", 0) == 0 || line.rfind("SPRT ", 0) == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> sorted_game_lines(const std::string& out) {
  std::vector<std::string> lines = lines_starting(out, "game ");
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
  EXPECT_NE(out[1].find(", 3 games at a time\n"), std::string::npos) << out[1];
  EXPECT_EQ(sorted_game_lines(out[0]), sorted_game_lines(out[1]));
  EXPECT_EQ(results(out[0]), results(out[1]));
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
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted_game_lines(run.out), expected);
  // Each slot keeps logs of its own; between them they saw every game.
  long games_logged = 0;
  for (const char* slot : {"1", "2"}) {
    const std::string commands = read_file(logs + "/engine-A-" + slot + ".commands");
    for (std::size_t at = 0; (at = commands.find("> 7 reset_board\n", at)) != std::string::npos;
         ++at) {
      ++games_logged;
    }
  }
  EXPECT_EQ(games_logged, 6);
  EXPECT_EQ(read_file(logs + "/engine-A.commands"), "");
}

// The processors this test may run on.
std::vector<int> own_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

// The processors a "Cpus_allowed_list:\t0-2,5" line in `text` lists (its tab as the engine log
// writes it, \x09); empty without one.
std::vector<int> listed_processors(const std::string& text) {
  const std::string label = "Cpus_allowed_list:";
  const std::size_t at = text.find(label);
  std::vector<int> processors;
  if (at == std::string::npos) return processors;
  std::string line = text.substr(at + label.size(), text.find('\n', at) - at - label.size());
  for (const std::string tab : {"\\x09", "\t"}) {
    if (line.rfind(tab, 0) == 0) line.erase(0, tab.size());
  }
  std::istringstream list(line);
  for (std::string range; std::getline(list, range, ',');) {
    int first = 0, last = 0;
    const int read = std::sscanf(range.c_str(), "%d-%d", &first, &last);
    if (read < 1) continue;
    for (int cpu = first; cpu <= (read == 2 ? last : first); ++cpu) processors.push_back(cpu);
  }
  return processors;
}

// Two games at once, each held at its start (so that both slots start their engines) by engines
// that say on their standard error the processors they run on: each slot's two engines run on
// one half of the processors the runner may use, the first slot's on the first half.
TEST(MatchTest, AffinityPinsEachGamesEnginesToProcessorsOfTheirOwn) {
  const std::vector<int> processors = own_processors();
  if (processors.size() < 2) GTEST_SKIP() << "one processor: nothing to share out";
  ScratchDir dir;
  const std::string logs = dir.file("logs");
  const std::string hold = dir.file("hold");
  write_file(hold, "");
  std::vector<std::string> argv = {VESK_MATCH};
  for (const char* name : {"name=A", "name=B"}) {
    argv.insert(argv.end(), {"--engine", name, std::string("cmd=") + MOST_FLIPS_ENGINE,
                             "arg=processors", "arg=hold", "arg=0", "arg=" + hold});
  }
  argv.insert(argv.end(), {"--games", "2", "--concurrency", "2", "--affinity", "--timeout", "3600",
                           "--engine-log", logs});
  const pid_t pid = start_program(argv);
  const auto log = [&logs](int engine, int slot) {
    return logs + "/engine-" + std::to_string(engine) + "-" + std::to_string(slot) + ".stderr";
  };
  // An engine's standard error is read while the runner waits for it: each slot waits for its
  // Black, whose log shows first.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool both_started = false;
  while (!both_started && std::chrono::steady_clock::now() < deadline) {
    both_started = true;
    for (const int slot : {1, 2}) {
      both_started &= !listed_processors(read_file(log(1, slot))).empty() ||
                      !listed_processors(read_file(log(2, slot))).empty();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::remove(hold.c_str());
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(both_started) << "both games should have started their engines";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::size_t half = processors.size() / 2;
  const std::vector<int> shares[] = {
      std::vector<int>(processors.begin(), processors.begin() + static_cast<long>(half)),
      std::vector<int>(processors.begin() + static_cast<long>(half),
                       processors.begin() + static_cast<long>(2 * half))};
  for (const int engine : {1, 2}) {
    for (const int slot : {1, 2}) {
      SCOPED_TRACE(log(engine, slot));
      EXPECT_EQ(listed_processors(read_file(log(engine, slot))),
                shares[static_cast<std::size_t>(slot - 1)]);
    }
  }

  // More games at once than processors: refused before any engine starts, naming both counts.
  if (processors.size() + 1 > 256) return;
  const std::string too_many = std::to_string(processors.size() + 1);
  const EngineRun refused =
      run_program({VESK_MATCH, "--games", "8", "--concurrency", too_many, "--affinity"}, "");
  EXPECT_EQ(refused.exit_status, 2);
  EXPECT_EQ(refused.err.rfind("vesk-match: --affinity gives each of the " + too_many +
                                  " games at a time (--concurrency " + too_many +
                                  ") processors of their own, but vesk-match may run on " +
                                  std::to_string(processors.size()) + " (",
                              0),
            0u)
      << refused.err;
  EXPECT_EQ(refused.out, "");
  const EngineRun alone = run_program({VESK_MATCH, "--games", "2", "--affinity"}, "");
  EXPECT_EQ(alone.exit_status, 2);
  EXPECT_EQ(alone.err.rfind("vesk-match: --affinity shares the processors out between games "
                            "played at once: give it with --concurrency 2 or more\n",
                            0),
            0u)
      << alone.err;
}

// --affinity's sharing on processor lists of every shape: each game slot gets processors of its
// own, all of the same count, none shared with another slot and none the runner may not use.
TEST(MatchTest, AffinityNeverGivesTwoGameSlotsTheSameProcessor) {
  struct Case {
    std::vector<int> processors;
    long slots;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, 2},
      {{0, 1, 2, 3}, 4},
      {{0, 1, 2, 3, 4, 5, 6, 7}, 3},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 2},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 4},
      // Not every processor of the machine, and not in a run: as taskset or a batch system
      // leaves them.
      {{2, 3, 6, 7, 10, 11}, 3},
      {{1, 5, 9, 13, 17}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(processor_list_text(c.processors) + " for " + std::to_string(c.slots));
    const std::vector<std::vector<int>> shares = share_processors(c.processors, c.slots);
    ASSERT_EQ(static_cast<long>(shares.size()), c.slots);
    std::set<int> taken;
    for (const std::vector<int>& share : shares) {
      EXPECT_EQ(share.size(), c.processors.size() / static_cast<std::size_t>(c.slots));
      for (const int processor : share) {
        EXPECT_TRUE(taken.insert(processor).second) << processor << " is given twice";
        EXPECT_NE(std::find(c.processors.begin(), c.processors.end(), processor),
                  c.processors.end())
            << processor << " is not the runner's";
      }
    }
  }
  EXPECT_TRUE(share_processors({0, 1, 2}, 4).empty());
}

// Writes the lines of `record` into `count` files by the shard of their game, as shards would.
std::vector<std::string> split_by_shard(const std::string& record, long count,
                                        const ScratchDir& dir) {
  std::vector<std::string> paths;
  for (long index = 0; index < count; ++index) {
    paths.push_back(dir.file("split-" + std::to_string(index) + ".ggf"));
    write_file(paths.back(), "");
  }
  std::istringstream lines(read_file(record));
  for (std::string line; std::getline(lines, line);) {
    GameRecord game;
    std::string error;
    EXPECT_TRUE(parse_ggf(line, &game, &error)) << error;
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
  EXPECT_EQ(results(merged.out), results(played.out)) << merged.out;
  EXPECT_NE(merged.out.find("merged: 40 games from 3 files, of 40 planned\n"), std::string::npos);
  // With the sequential test: the same verdict from the parts as from the whole record.
  const std::vector<std::string> sprt = {"--sprt", "-20", "20"};
  const EngineRun parts_sprt = merge(parts, sprt);
  const EngineRun whole_sprt = merge({whole}, sprt);
  EXPECT_NE(summary_line(parts_sprt.out, "SPRT ").find("LLR"), std::string::npos);
  EXPECT_EQ(results(parts_sprt.out), results(whole_sprt.out));
  // Bounds in normalized Elo; the results file tells the model and the normalized Elo as the
  // summary does.
  const std::string json = dir.file("results.json");
  const EngineRun normalized =
      merge(parts, {"--sprt", "-20", "20", "--sprt-model", "normalized", "--results", json});
  ASSERT_EQ(normalized.exit_status, 0) << normalized.err;
  EXPECT_EQ(summary_line(normalized.out, "SPRT ").rfind("SPRT normalized elo0 -20 elo1 20 ", 0), 0u)
      << normalized.out;
  JsonValue value;
  ASSERT_TRUE(JsonReader::read(read_file(json), &value));
  EXPECT_EQ(value["sprt"]["model"].text, "normalized");
  const JsonValue& elo = value["pairings"].items.at(0)["elo"]["normalized"];
  char line[128];
  std::snprintf(line, sizeof line, "normalized Elo: %+.1f [%+.1f, %+.1f] (95%%), ",
                elo["elo"].number + 0.0, elo["low"].number + 0.0, elo["high"].number + 0.0);
  EXPECT_EQ(summary_line(normalized.out, "normalized Elo: ").rfind(line, 0), 0u) << line;

  const EngineRun twice = merge({parts[0], whole});
  EXPECT_EQ(twice.exit_status, 1);
  EXPECT_NE(twice.err.find(" appears twice: in " + parts[0] + " and " + whole + "\n"),
            std::string::npos)
      << twice.err;
  const std::string other = dir.file("other.ggf");
  ASSERT_EQ(
      run_program({VESK_MATCH, "--games", "2", "--seed", "9", "--record", other}, "").exit_status,
      0);
  const EngineRun mixed = merge({whole, other});
  EXPECT_EQ(mixed.exit_status, 1);
  EXPECT_NE(mixed.err.find(other + ": game 1 belongs to another match"), std::string::npos)
      << mixed.err;
}

// A record that went through another system's editor or transfer is read as an openings file
// is: a carriage return and blanks around a line, and blank lines, are no part of a game, by every
// reader of records (a resume, a merge, the ratings, the trainer); a line that is no record says
// why.
TEST(MatchTest, RecordsWithCarriageReturnsAndBlanksReadAsOpeningsFilesDo) {
  ScratchDir dir;
  const std::string played = dir.file("played.ggf");
  ASSERT_EQ(run_program({VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE,
                         "--games", "2", "--record", played},
                        "")
                .exit_status,
            0);
  std::string crlf, blanks;
  std::istringstream lines(read_file(played));
  for (std::string line; std::getline(lines, line);) {
    crlf += line + "\r\n";
    blanks += "\t" + line + " \t\n \n";
  }
  const std::string text_line = "f5 d6 c3\r\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> command;  // after which the record's path comes
    int status;
    std::string expected;  // in the output, or in the error for a failure
  };
  const std::vector<std::string> resume = {VESK_MATCH, "--black",         MOST_FLIPS_ENGINE,
                                           "--white",  MOST_FLIPS_ENGINE, "--games",
                                           "4",        "--resume",        "--record"};
  const std::vector<std::string> train = {VESK_TRAIN, "--exact", "8", "--out", dir.file("w")};
  const Case cases[] = {
      {"CRLF, --merge", crlf, {VESK_MATCH, "--merge"}, 0, "merged: 2 games from 1 file"},
      {"CRLF, --ratings", crlf, {VESK_MATCH, "--ratings"}, 0, "2 games"},
      {"CRLF, --resume", crlf, resume, 0, "resumed: 2 games"},
      {"CRLF, vesk-train", crlf, train, 0, " positions from 2 games ("},
      {"blanks around lines and blank lines, --merge",
       blanks,
       {VESK_MATCH, "--merge"},
       0,
       "merged: 2 games from 1 file"},
      {"blanks, vesk-train", blanks, train, 0, " positions from 2 games ("},
      {"a line of moves, --merge",
       text_line,
       {VESK_MATCH, "--merge"},
       1,
       ":1: not a game record: it does not start with '(;'"},
      {"a line cut short, vesk-train", crlf.substr(0, 40) + "\n" + crlf, train, 1,
       ":1: not a game record: it does not end with ';)'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string record = dir.file("record.ggf");
    write_file(record, c.text);
    std::vector<std::string> command = c.command;
    command.push_back(record);
    const EngineRun run = run_program(command, "");
    EXPECT_EQ(run.exit_status, c.status) << run.err;
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.expected), std::string::npos)
        << run.out << run.err;
  }
}

TEST(MatchTest, ShardsPlayTheirPairsOfTheWholeMatch) {
  ScratchDir dir;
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
    argv = match;
    argv.insert(argv.end(), {"--shard", std::to_string(index) + "/" + std::to_string(kShards),
                             "--concurrency", "2", "--record", shards.back()});
    const EngineRun shard = run_program(argv, "");
    ASSERT_EQ(shard.exit_status, 0) << shard.err;
    // Each shard holds whole pairs, with the openings and colours the whole match gave them.
    for (const auto& [number, game] : checked_records(shards.back())) {
      EXPECT_EQ((number - 1) / 2 % kShards, index) << number;
      EXPECT_EQ(game.moves, whole_games.at(number).moves) << number;
    }
  }
  const EngineRun merged = merge(shards);
  ASSERT_EQ(merged.exit_status, 0) << merged.err;
  EXPECT_EQ(results(merged.out), results(played.out));
  EXPECT_NE(merged.out.find("merged: 30 games from 3 files, of 30 planned\n"), std::string::npos)
      << merged.out;
}

// A merge says which games of the planned match it lacks, by shard, and refuses files that hold
// no games or games outside the match.
TEST(MatchTest, MergeReportsMissingShardsAndRefusesEmptyFilesAndForeignGames) {
  ScratchDir dir;
  // 19 games in 10 pairs, the last of one game: shard 0 plays pairs 0, 3, 6 and 9 (7 games),
  // shards 1 and 2 three pairs each.
  std::vector<std::string> shards;
  for (const char* shard : {"0/3", "1/3", "2/3"}) {
    shards.push_back(dir.file(std::string("shard-") + shard[0] + ".ggf"));
    const EngineRun run =
        run_program({VESK_MATCH, "--black", MOST_FLIPS_ENGINE, "--white", MOST_FLIPS_ENGINE,
                     "--games", "19", "--shard", shard, "--record", shards.back()},
                    "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
  }
  const auto derived = [&dir](const std::string& name, const std::string& text) {
    write_file(dir.file(name), text);
    return dir.file(name);
  };
  const std::string shard_0 = read_file(shards[0]);
  std::istringstream shard_1_lines(read_file(shards[1]));
  std::string first_pair, line;
  for (int k = 0; k < 2 && std::getline(shard_1_lines, line); ++k) first_pair += line + "\n";
  const auto renumbered = [&shard_0](const std::string& number) {
    std::string text = shard_0;
    return text.replace(text.find("GN[1]"), 5, "GN[" + number + "]");
  };
  const std::string partial = derived("partial-1.ggf", first_pair);
  // Without game 19, the lone game of the last pair.
  const std::string lone = derived("lone-0.ggf", shard_0.substr(0, shard_0.rfind("(;")));
  const std::string empty = derived("empty.ggf", "");
  const std::string foreign = derived("foreign.ggf", renumbered("999"));
  const std::string other_shard = derived("other-shard.ggf", renumbered("3"));
  const std::string old_0 = derived("old-0.ggf", without_size(shard_0));
  const std::string old_1 = derived("old-1.ggf", without_size(read_file(shards[1])));
  struct Case {
    std::vector<std::string> files;
    std::vector<std::string> summary;  // the lines "merged: " and "missing: "
    std::string error;                 // with exit status 1
  };
  const Case cases[] = {
      {{shards[0], shards[1]},
       {"merged: 13 games from 2 files, of 19 planned",
        "missing: 6 games in 3 pairs: shard 2/3 (all its 6 games)"},
       ""},
      {{shards[0], partial},
       {"merged: 9 games from 2 files, of 19 planned",
        "missing: 10 games in 5 pairs: shard 1/3 (4 of its 6 games), shard 2/3 (all its 6 "
        "games)"},
       ""},
      {shards, {"merged: 19 games from 3 files, of 19 planned"}, ""},
      {{lone, shards[1], shards[2]},
       {"merged: 18 games from 3 files, of 19 planned",
        "missing: 1 game in 1 pair: shard 0/3 (1 of its 7 games)"},
       ""},
      // Records written before keys held the size merge as before, and with newer ones.
      {{old_0, old_1}, {"merged: 13 games from 2 files"}, ""},
      {{old_0, old_1, shards[2]}, {"merged: 19 games from 3 files, of 19 planned"}, ""},
      {{empty}, {}, empty + " holds no games: nothing to merge"},
      {{shards[0], empty}, {}, empty + " holds no games; leave it out to merge the others"},
      {{foreign, shards[1]},
       {},
       foreign + ": game 999 is outside its match, which plans 19 games (GN 1 to 19)"},
      {{other_shard}, {}, other_shard + ": game 3 is not in shard 0/3, which its match key names"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.size() == 1 ? c.files[0] : c.files[0] + " " + c.files[1]);
    const EngineRun run = merge(c.files);
    EXPECT_EQ(run.exit_status, c.error.empty() ? 0 : 1);
    EXPECT_EQ(run.err, c.error.empty() ? "" : "vesk-match: " + c.error + "\n");
    std::vector<std::string> summary = lines_starting(run.out, "merged: ");
    const std::vector<std::string> missing = lines_starting(run.out, "missing: ");
    summary.insert(summary.end(), missing.begin(), missing.end());
    EXPECT_EQ(summary, c.summary) << run.out;
  }
}

// An opening line that crosses a forced pass keeps it: the moves after it keep their colours.
TEST(MatchTest, OpeningsLineThroughAForcedPassKeepsThePass) {
  // After White's c1 Black has no square (found by a search over the rules core).
  const std::string before_pass = "d3 c3 b3 b2 f5 a3 a1 c1";
  Othello position = kStartPosition;
  ASSERT_EQ(play_move_list(&position, before_pass.c_str()), nullptr);
  ASSERT_TRUE(must_pass(position));
  ASSERT_FALSE(position.game_over);
  ScratchDir dir;
  const std::string openings = dir.file("openings.txt");
  write_file(openings, before_pass + " e3 c2 d1\n");
  const std::string record = dir.file("games.ggf");
  const EngineRun run =
      run_program({VESK_MATCH, "--games", "2", "--openings", openings, "--record", record}, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
  const std::map<long, GameRecord> games = checked_records(record);
  ASSERT_EQ(games.size(), 2u);
  const std::string opening = "B[d3]W[c3]B[b3]W[b2]B[f5]W[a3]B[a1]W[c1]B[PA]W[e3]B[c2]W[d1]B[";
  for (const auto& [number, game] : games) {
    SCOPED_TRACE(number);
    EXPECT_EQ(move_list_text(first_moves(game, 12)), "d3 c3 b3 b2 f5 a3 a1 c1 - e3 c2 d1");
    EXPECT_NE(format_ggf(game).find(opening), std::string::npos) << format_ggf(game);
  }
}

}  // namespace
