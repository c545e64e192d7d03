// Matches on a clock, through the runner's executable: what engines are told, losses on time,
// move times in the record and the summary, and Vesk playing by the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine_run.h"
#include "ggf.h"
#include "notation.h"
#include "record.h"
#include "run_results.h"
#include "time_control.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines an engine's command log says were sent to it, in order: each log line is a time
// stamp, the game ("game 12") when there is one, '>' for a line sent, and the line.
std::vector<std::string> sent_lines(const std::string& log) {
  std::vector<std::string> sent;
  for (const std::string& line : lines_of(log)) {
    std::istringstream words(line);
    std::string stamp, word;
    words >> stamp >> word;
    if (word == "game") words >> word >> word;
    if (word == ">" && words.get() == ' ') sent.push_back(line.substr(words.tellg()));
  }
  return sent;
}

// The lines sent from the first that holds `first` up to the first `genmove` after it.
std::vector<std::string> sent_before_genmove(const std::string& log, const std::string& first) {
  std::vector<std::string> sent;
  for (const std::string& line : sent_lines(log)) {
    if (line.find(first) != std::string::npos || !sent.empty()) sent.push_back(line);
    if (!sent.empty() && line.find("genmove") != std::string::npos) break;
  }
  return sent;
}

// "move d3//0.012": a square and the seconds its mover used, as records write them.
bool is_timed_move(const std::string& line) {
  const std::string prefix = "move ";
  if (line.rfind(prefix, 0) != 0) return false;
  const std::string text = line.substr(prefix.size());
  GgfMove move;
  return parse_ggf_move(text.c_str(), &move) && move.move != kPass && !move.eval && move.seconds &&
         ggf_move_text(move) == text;
}

TEST(ClockMatchTest, BadClocksNameTheOptionAndTheForms) {
  const std::string forms =
      "vesk-match: --tc takes B+I, B, M/B+I or M/B: seconds B and I up to a day, not both 0, and "
      "M from 1 to 64 moves (10+0.1, 60, 40/60+0.5), not '";
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"--tc", "fast"}, forms + "fast'\n"},
      {{"--tc", "-1+0"}, forms + "-1+0'\n"},
      {{"--tc", "86401"}, forms + "86401'\n"},
      {{"--tc", "100/10"}, forms + "100/10'\n"},
      {{"--st", "0"}, "vesk-match: --st takes seconds above 0 and up to a day, not '0'\n"},
      {{"--st", "1+1"}, "vesk-match: --st takes seconds above 0 and up to a day, not '1+1'\n"},
      {{"--tc", "10", "--st", "1"},
       "vesk-match: --tc and --st both give the engines' time: give one of them\n"},
      {{"--time-margin", "-5"},
       "vesk-match: --time-margin takes whole milliseconds from 0 up to a day, not '-5'\n"},
      {{"--time-margin", "0.5"},
       "vesk-match: --time-margin takes whole milliseconds from 0 up to a day, not '0.5'\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {VESK_MATCH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const EngineRun run = run_program(argv, "");
    SCOPED_TRACE(c.arguments[1]);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.message);
  }
}

// Runs one game between engine A (Black) and `white` on `clock`, from the start position, with
// the engines' logs in `logs`.
void play_logged_game(const std::string& white, const std::vector<std::string>& clock,
                      const std::string& logs) {
  std::vector<std::string> argv = {VESK_MATCH, "--white",      white, "--openings",
                                   "none",     "--engine-log", logs};
  argv.insert(argv.end(), clock.begin(), clock.end());
  const EngineRun run = run_program(argv, "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("time losses: A 0, B 0\n"), std::string::npos) << run.out;
}

TEST(ClockMatchTest, EachProtocolIsToldTheClockBeforeEveryMove) {
  // Engine A speaks the numbered protocol and plays Black: it is told both clocks before its first
  // move. A GTP engine playing White is told its control at the start of the game and its own
  // clock before its first move (Black's then depends on how long Black took). An NBoard engine
  // is given the game again with its control, and every move with the time its mover took.
  struct Case {
    std::vector<std::string> clock;
    std::vector<std::string> numbered;
    std::string gtp_settings;
    std::string gtp_left;
    std::string nboard_control;
  };
  const Case cases[] = {
      {{"--tc", "10+0.5"},
       {"16 time_left black 10500", "16 time_left white 10000", "12 genmove black"},
       "time_settings 10 0 0",
       "time_left white 10 0",
       "TI[10+0.5]"},
      {{"--tc", "40/60"},
       {"16 time_left black 60000 40", "16 time_left white 60000 40", "12 genmove black"},
       "time_settings 0 60 40",
       "time_left white 60 40",
       "TI[40/60+0]"},
      {{"--st", "2.5"},
       {"16 time_left black 2500 1", "16 time_left white 2500 1", "12 genmove black"},
       "time_settings 0 2 1",
       "time_left white 2 1",
       "TI[2.5/move]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock[1]);
    ScratchDir dir;
    const std::string gtp_logs = dir.file("gtp");
    play_logged_game(std::string("gtp:") + VESK_BINARY + " --gtp", c.clock, gtp_logs);
    EXPECT_EQ(sent_before_genmove(read_file(gtp_logs + "/engine-A.commands"), "16 time_left"),
              c.numbered);
    const std::string gtp = read_file(gtp_logs + "/engine-B.commands");
    const std::vector<std::string> start = sent_before_genmove(gtp, "clear_board");
    ASSERT_GE(start.size(), 2u) << gtp;
    EXPECT_EQ(start[1], c.gtp_settings);
    const std::vector<std::string> first_move = sent_before_genmove(gtp, "time_left white");
    EXPECT_EQ(first_move, (std::vector<std::string>{c.gtp_left, "genmove white"})) << gtp;

    const std::string nboard_logs = dir.file("nboard");
    play_logged_game(std::string("nboard:") + MOST_FLIPS_ENGINE + " nboard", c.clock, nboard_logs);
    const std::vector<std::string> nboard =
        sent_lines(read_file(nboard_logs + "/engine-B.commands"));
    const std::string start_with_control =
        "set game (;GM[Othello]PC[vesk-match]" + c.nboard_control + "TY[8]";
    EXPECT_EQ(std::count_if(
                  nboard.begin(), nboard.end(),
                  [&](const std::string& line) { return line.rfind(start_with_control, 0) == 0; }),
              1);
    // Black's first move, then White's: both asked for, both with their times.
    std::vector<std::string> moves;
    for (const std::string& line : nboard) {
      if (line.rfind("move ", 0) == 0) moves.push_back(line);
    }
    ASSERT_GE(moves.size(), 2u);
    for (int k = 0; k < 2; ++k) {
      EXPECT_TRUE(is_timed_move(moves[k])) << moves[k];
    }
  }
}

// When the colours' controls differ, an NBoard engine is given both, TB[...] and TW[...], by the
// colours of each game: a single TI[...] would give it its opponent's control in every other
// game. Through a small NBoard engine and through Vesk's own.
TEST(ClockMatchTest, NBoardEngineIsToldEachColoursOwnControl) {
  for (const std::vector<std::string>& nboard :
       {std::vector<std::string>{std::string("cmd=") + MOST_FLIPS_ENGINE, "arg=nboard"},
        std::vector<std::string>{std::string("cmd=") + VESK_BINARY, "arg=--nboard"}}) {
    SCOPED_TRACE(nboard[0]);
    ScratchDir dir;
    const std::string logs = dir.file("logs");
    std::vector<std::string> argv = {VESK_MATCH, "--engine", "name=N"};
    argv.insert(argv.end(), nboard.begin(), nboard.end());
    const std::vector<std::string> rest = {"proto=nboard",
                                           "tc=10+0.5",
                                           "--engine",
                                           "name=M",
                                           std::string("cmd=") + MOST_FLIPS_ENGINE,
                                           "tc=40/60",
                                           "--games",
                                           "2",
                                           "--openings",
                                           "none",
                                           "--engine-log",
                                           logs};
    argv.insert(argv.end(), rest.begin(), rest.end());
    const EngineRun run = run_program(argv, "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("time losses: N 0, M 0\n"), std::string::npos) << run.out;
    std::vector<std::string> controls;
    for (const std::string& line : sent_lines(read_file(logs + "/engine-1.commands"))) {
      const std::string start = "set game (;GM[Othello]PC[vesk-match]";
      if (line.rfind(start, 0) != 0) continue;
      const std::string properties = line.substr(start.size());
      if (properties.rfind("TY[", 0) != 0) {
        controls.push_back(properties.substr(0, properties.find("TY[")));
      }
    }
    // N plays Black in game 1 and White in game 2.
    EXPECT_EQ(controls,
              (std::vector<std::string>{"TB[10+0.5]TW[40/60+0]", "TB[40/60+0]TW[10+0.5]"}));
  }
}

TEST(ClockMatchTest, TimeLeftFallsByTheTimeUsedAndRisesByTheIncrement) {
  ScratchDir dir;
  const std::string logs = dir.file("logs");
  const std::string record = dir.file("games.ggf");
  const std::string sleeper = std::string(MOST_FLIPS_ENGINE) + " sleep 20";
  // An hour on the clock: however slow a busy machine makes the 20 ms moves, none is lost on
  // time, and the arithmetic below holds whatever each move took.
  const EngineRun run =
      run_program({VESK_MATCH, "--black", sleeper, "--white", MOST_FLIPS_ENGINE, "--tc",
                   "3600+0.05", "--openings", "none", "--record", record, "--engine-log", logs},
                  "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // What Black was told before each of its moves.
  std::vector<long> told;
  const std::string own_clock = "16 time_left black ";
  for (const std::string& line : sent_lines(read_file(logs + "/engine-A.commands"))) {
    if (line.rfind(own_clock, 0) == 0) told.push_back(std::atol(line.c_str() + own_clock.size()));
  }
  const std::map<long, GameRecord> games = checked_records(record);
  ASSERT_EQ(games.size(), 1u);
  const GameRecord& game = games.begin()->second;
  std::vector<int> used;
  for (std::size_t k = 0; k < game.move_ms.size(); k += 2) {
    if (game.move_ms[k] != kNoMoveTime) used.push_back(game.move_ms[k]);
  }
  ASSERT_FALSE(game.time_loss) << game.reason;
  ASSERT_EQ(told.size(), used.size());
  ASSERT_GT(told.size(), 10u);
  EXPECT_EQ(told[0], 3600050);
  // The engine thinks 20 ms a move, and the clock counts it. The clock starts once the request is
  // written, so a move whose runner was kept from running just then is counted a little short:
  // most moves, not each, take the 20 ms.
  std::vector<int> sorted_used = used;
  std::sort(sorted_used.begin(), sorted_used.end());
  EXPECT_GE(sorted_used[sorted_used.size() / 2], 20);
  for (std::size_t k = 0; k + 1 < told.size(); ++k) {
    SCOPED_TRACE(k);
    // Told values are whole milliseconds, recorded times rounded ones.
    EXPECT_NEAR(told[k + 1], told[k] - used[k] + 50, 2);
  }
}

// Engine A overruns its clock in both games of a pair, speaking `protocol` ("" or "nboard"), and
// its request for a move in each game is `requests`.
void check_overrun(const std::string& protocol, const std::string (&requests)[2]) {
  ScratchDir dir;
  const std::string record = dir.file("games.ggf");
  const std::string sleeper =
      std::string(MOST_FLIPS_ENGINE) + (protocol.empty() ? "" : " " + protocol) + " sleep 150";
  const std::string engine = protocol.empty() ? sleeper : protocol + ":" + sleeper;
  const EngineRun run =
      run_program({VESK_MATCH, "--black", engine, "--white", MOST_FLIPS_ENGINE, "--tc", "0.5+0.05",
                   "--time-margin", "50", "--games", "2", "--openings", "none", "--record", record,
                   "--max-forfeits", "1"},
                  "");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> games = lines_starting(run.out, "game ");
  ASSERT_EQ(games.size(), 2u) << run.out;
  // The second game is lost on time too: the late answer of the first never reached it. A loss
  // on time is no fault of the engine's, so --max-forfeits does not stop the run.
  const char* const colours[] = {"black", "white"};
  for (int game = 0; game < 2; ++game) {
    SCOPED_TRACE(games[game]);
    const std::string expected = "forfeit by " + std::string(colours[game]) + " engine A (" +
                                 engine + "): sent '" + requests[game] + "', received ";
    EXPECT_NE(games[game].find(expected), std::string::npos);
    EXPECT_NE(games[game].find(": lost on time: "), std::string::npos);
  }
  EXPECT_NE(run.out.find("A: 0 wins, 0 draws, 2 losses (2 by forfeit)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("time losses: A 2, B 0\n"), std::string::npos) << run.out;
  for (const auto& [number, game] : checked_records(record)) {
    EXPECT_TRUE(game.time_loss);
    EXPECT_EQ(game.forfeit_side, game.number == 1 ? 0 : 1);
  }
  // A merge reads the losses and the times back as the run counted them.
  const EngineRun merged = run_program({VESK_MATCH, "--merge", record}, "");
  ASSERT_EQ(merged.exit_status, 0) << merged.err;
  for (const char* prefix : {"time losses: ", "time of A: ", "time of B: "}) {
    EXPECT_EQ(lines_starting(merged.out, prefix), lines_starting(run.out, prefix)) << prefix;
  }
}

TEST(ClockMatchTest, AnEngineThatOverrunsItsClockLosesOnTime) {
  check_overrun("", {"12 genmove black", "12 genmove white"});
  check_overrun("nboard", {"go", "go"});
}

// The move that lost on time is no move of the game, but the time summary counts it: an engine
// that thinks a second a move under a clock of 0.55 s for its first move is waited for 0.6 s
// (its clock and the margin) and loses; its longest move is that wait, as the record keeps it.
TEST(ClockMatchTest, TheMoveThatLostOnTimeCountsInTheTimeSummary) {
  for (const std::string protocol : {"", "nboard"}) {
    SCOPED_TRACE(protocol);
    ScratchDir dir;
    const std::string record = dir.file("games.ggf");
    const std::string sleeper =
        std::string(MOST_FLIPS_ENGINE) + (protocol.empty() ? "" : " " + protocol) + " sleep 1000";
    const EngineRun run =
        run_program({VESK_MATCH, "--black", protocol.empty() ? sleeper : protocol + ":" + sleeper,
                     "--white", MOST_FLIPS_ENGINE, "--tc", "0.5+0.05", "--time-margin", "50",
                     "--games", "2", "--openings", "none", "--record", record},
                    "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find("time losses: A 2, B 0\n"), std::string::npos) << run.out;
    int longest = 0;
    for (const auto& [number, game] : checked_records(record)) {
      EXPECT_TRUE(game.time_loss);
      // Waits are kept to the millisecond.
      EXPECT_GE(game.time_loss_ms, 599);
      longest = std::max(longest, game.time_loss_ms);
    }
    char expected[48];
    std::snprintf(expected, sizeof expected, ", longest %.3f s,", longest / 1000.0);
    EXPECT_NE(lines_starting(run.out, "time of A: ").at(0).find(expected), std::string::npos)
        << run.out;
    const EngineRun merged = run_program({VESK_MATCH, "--merge", record}, "");
    EXPECT_EQ(lines_starting(merged.out, "time of A: "), lines_starting(run.out, "time of A: "));
  }
}

TEST(ClockMatchTest, VeskNeverLosesOnTimeAtAnyLevelInAnyProtocol) {
  // A short clock that a search without one overruns by far at these levels; the margin is
  // generous, for a loaded machine.
  const std::string vesk = VESK_BINARY;
  const std::vector<std::string> pairings[] = {
      {vesk + " --level 10", "gtp:" + vesk + " --gtp --level 8"},
      {"nboard:" + vesk + " --nboard --level 9", vesk + " --level 3"},
  };
  for (const std::vector<std::string>& engines : pairings) {
    SCOPED_TRACE(engines[0]);
    const EngineRun run = run_program({VESK_MATCH, "--black", engines[0], "--white", engines[1],
                                       "--tc", "1+0.02", "--time-margin", "500", "--games", "2"},
                                      "");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.out.find("forfeit"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("time losses: A 0, B 0\n"), std::string::npos) << run.out;
  }
}

}  // namespace
