// `vesk --ugi` through the real executable: transcripts byte for byte (the milliseconds and the
// nodes a second of a search read "T" and "S"), a movetime kept, an infinite search reported while
// it runs and stopped, and whole games against the tests' own UGI peer with passes on both sides
// and clocks.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_run.h"
#include "move_choice.h"
#include "notation.h"
#include "rules.h"
#include "ugi_peer.h"

namespace {

struct UgiTranscript {
  const char* name;
  std::vector<std::string> options;
  std::string input;
  std::string out;
};

EngineRun run_ugi(const std::string& input, const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv = {VESK_BINARY, "--ugi"};
  argv.insert(argv.end(), options.begin(), options.end());
  return run_program(argv, input);
}

// The output with the values of `time` and `nps` in info lines, which depend on the clock, as "T"
// and "S".
std::string without_times(const std::string& out) {
  std::istringstream lines(out);
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("info depth ")) {
      std::istringstream words(line);
      std::string rebuilt;
      std::string previous;
      for (std::string word; words >> word; previous = word) {
        const std::string shown = previous == "time" ? "T" : previous == "nps" ? "S" : word;
        rebuilt += (rebuilt.empty() ? "" : " ") + shown;
      }
      line = rebuilt;
    }
    text += line + "\n";
  }
  return text;
}

// Standard output carries the engine's lines and nothing else; standard error stays silent.
void expect_ugi_transcripts(const std::vector<UgiTranscript>& cases) {
  for (const UgiTranscript& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = run_ugi(c.input, c.options);
    EXPECT_EQ(without_times(run.out), c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

// The shortest game: Black takes every disc at its ninth move.
constexpr const char* kWipeout = "e6 f4 e3 f6 g5 d6 e7 f5 c5";
// Black to move must pass: its one disc cannot bracket White's, which can take it from c1.
constexpr const char* kBlackPasses = "ox6/8/8/8/8/8/8/8 x";
// White to move must pass, and Black then takes its disc from c1.
constexpr const char* kWhitePasses = "xo6/8/8/8/8/8/8/8 o";
// Neither side can move, one disc each: a draw.
constexpr const char* kStuck = "x6o/8/8/8/8/8/8/8 x";

TEST(UgiTest, StartOptionsAndReadiness) {
  expect_ugi_transcripts({
      {"defaults",
       {},
       "ugi\nisready\nquit\nisready\n",
       "id name Vesk\n"
       "id author the Vesk developers\n"
       "option name Level type spin default 0 min 0 max 10\n"
       "option name Threads type spin default 1 min 1 max 64\n"
       "option name Hash type spin default 24 min 1 max 65536\n"
       "option name Selectivity type combo default auto var auto var 73 var 87 var 95 var 98 "
       "var 99 var 100\n"
       "ugiok\n"
       "readyok\n"},
      {"the command line's settings are the defaults",
       {"--level", "3", "--threads", "2", "--hash", "8", "--selectivity", "95"},
       "ugi\n",
       "id name Vesk\n"
       "id author the Vesk developers\n"
       "option name Level type spin default 3 min 0 max 10\n"
       "option name Threads type spin default 2 min 1 max 64\n"
       "option name Hash type spin default 8 min 1 max 65536\n"
       "option name Selectivity type combo default 95 var auto var 73 var 87 var 95 var 98 "
       "var 99 var 100\n"
       "ugiok\n"},
      {"options set silently, names in any case; the wrong ones refused",
       {},
       "setoption name level value 2\nsetoption name Selectivity value 73\n"
       "setoption name HASH value 16\nsetoption name Threads value 1\nuginewgame\nisready\n"
       "setoption name Level value 11\nsetoption name Hash value x\n"
       "setoption name Selectivity value 50\nsetoption name Colour value red\n"
       "setoption Level 3\n",
       "readyok\n"
       "info string option Level takes 0 to 10, not '11'\n"
       "info string option Hash takes 1 to 65536, not 'x'\n"
       "info string option Selectivity takes auto or a percent of 73, 87, 95, 98, 99, 100, not "
       "'50'\n"
       "info string unknown option 'Colour'\n"
       "info string setoption takes 'name NAME value VALUE'\n"},
  });
}

TEST(UgiTest, PositionsAndQueries) {
  expect_ugi_transcripts({
      {"the start position",
       {},
       "position startpos\nquery p1turn\nquery gameover\nquery result\n",
       "response true\nresponse false\nresponse none\n"},
      {"startpos with moves; blanks and a carriage return at a line's end dropped",
       {},
       "position startpos moves f5\nquery p1turn\nposition startpos moves f5 d6 \t\r\nquery "
       "p1turn\n",
       "response false\nresponse true\n"},
      {"a FEN without and with moves",
       {},
       "position fen 8/8/8/3ox3/3oxx2/3o4/8/8 x\nquery p1turn\n"
       "position fen 8/8/8/3ox3/3oxx2/3o4/8/8 x moves c3\nquery p1turn\nquery gameover\n",
       "response true\nresponse false\nresponse false\n"},
      {"a passing position, before and after the pass",
       {},
       std::string("position fen ") + kBlackPasses +
           "\nquery p1turn\nquery gameover\nquery result\n" + "position fen " + kBlackPasses +
           " moves 0000\nquery p1turn\nquery gameover\n",
       "response true\nresponse false\nresponse none\nresponse false\nresponse false\n"},
      {"finished positions: each result",
       {},
       std::string("position startpos moves ") + kWipeout +
           "\nquery p1turn\nquery gameover\nquery result\n" + "position fen " + kBlackPasses +
           " moves 0000 c1\nquery gameover\nquery result\n" + "position fen " + kStuck +
           "\nquery gameover\nquery result\n" + "position fen 8/8/8/8/8/8/8/8 o\nquery result\n",
       "response false\nresponse true\nresponse p1win\n"
       "response true\nresponse p2win\n"
       "response true\nresponse draw\n"
       "response draw\n"},
  });
}

TEST(UgiTest, RefusalsLeaveThePositionAsItWas) {
  // Each refusal is followed by `query p1turn`: the position stays after f5, White to move.
  const std::string setup = "position startpos moves f5\n";
  const std::string check = "\nquery p1turn\n";
  struct Refusal {
    std::string line;
    std::string message;
  };
  const std::vector<Refusal> refusals = {
      {"position fen 8/8/8/8 x", "bad position: the FEN '8/8/8/8 x': only 4 rows, not 8"},
      {"position fen 8/8/8/3ox3/3xo3/8/8/8",
       "position takes 'startpos' or 'fen BOARD SIDE', then 'moves ...'"},
      {"position fen 8/8/8/3ox3/3xo3/8/8/8 q",
       "bad position: the FEN '8/8/8/3ox3/3xo3/8/8/8 q': the side to move is 'q', not x or o"},
      {"position fen 8/8/8/3ox3/3xo33/8/8/8 x",
       "bad position: the FEN '8/8/8/3ox3/3xo33/8/8/8 x': row 5 holds more than 8 squares"},
      {"position fen 8/8/8/3ox3/3xo3/8/8/8/8 x",
       "bad position: the FEN '8/8/8/3ox3/3xo3/8/8/8/8 x': more than 8 rows"},
      {"position fen 8/8/8/3ox3/3xo3/8/8/7 x",
       "bad position: the FEN '8/8/8/3ox3/3xo3/8/8/7 x': row 8 holds 7 squares, not 8"},
      {"position fen 8/8/8/3o0x3/3xo3/8/8/8 x",
       "bad position: the FEN '8/8/8/3o0x3/3xo3/8/8/8 x': row 4: '0' is no square (x, o or a "
       "digit 1-8)"},
      {"position fen 8/8/8/3oX3/3xo3/8/8/8 x",
       "bad position: the FEN '8/8/8/3oX3/3xo3/8/8/8 x': row 4: 'X' is no square (x, o or a "
       "digit 1-8)"},
      {"position startpos moves f5 zz",
       "bad position: move 2 'zz' is no square and no pass (0000)"},
      {"position startpos moves f5 d3", "bad position: move 2 'd3' is not legal"},
      {"position startpos moves f5 0000",
       "bad position: move 2 '0000': a square is legal, so no pass"},
      {std::string("position fen ") + kBlackPasses + " moves c1",
       "bad position: move 1 'c1': a pass (0000) is due"},
      {std::string("position startpos moves ") + kWipeout + " 0000",
       "bad position: move 10 '0000': the game is over"},
      {"position startpos f5", "bad position: 'f5' where 'moves' may come"},
      {"position middle", "position takes 'startpos' or 'fen BOARD SIDE', then 'moves ...'"},
      {"foo bar", "unknown command 'foo'"},
      {"query", "query takes one of p1turn, gameover, result"},
      {"query turn", "unknown query 'turn'"},
      {"go depth", "go depth takes a whole number from 1 to 64"},
      {"go depth 0", "go depth takes a whole number from 1 to 64, not '0'"},
      {"go fast", "go does not take 'fast'"},
      {"go movetime -5", "go movetime takes a whole number from 0 to 2678400000, not '-5'"},
      {std::string("position startpos\0", 18) + " moves f5", "NUL byte in line"},
      {std::string(70000, 'x'), "line too long"},
      {"position startpos moves f5 d6\x1b[2J", "control byte in line"},
  };
  std::vector<UgiTranscript> cases;
  for (const Refusal& refusal : refusals) {
    cases.push_back({refusal.message.c_str(),
                     {},
                     setup + refusal.line + check,
                     "info string " + refusal.message + "\nresponse false\n"});
  }
  expect_ugi_transcripts(cases);
}

TEST(UgiTest, GoByDepthPassAndEnd) {
  expect_ugi_transcripts({
      {"go depth: one info line a depth, then the move",
       {},
       "position startpos\ngo depth 3\nposition startpos moves f5 d6\ngo depth 2\n",
       "info depth 1 score -2 nodes 5 nps S time T pv d3\n"
       "info depth 2 score 0 nodes 22 nps S time T pv d3 e3\n"
       "info depth 3 score -2 nodes 84 nps S time T pv d3 c5 d6\n"
       "bestmove d3\n"
       "info depth 1 score -2 nodes 7 nps S time T pv c5\n"
       "info depth 2 score 1 nodes 27 nps S time T pv c5 f4\n"
       "bestmove c5\n"},
      {"a pass is due: 0000 at once, whatever the limits",
       {"--level", "5"},
       std::string("position fen ") + kBlackPasses + "\ngo depth 4\ngo p1time 1000 p2time 1000\n" +
           "go\n",
       "bestmove 0000\nbestmove 0000\nbestmove 0000\n"},
      {"the pass given, then the winning move to the end",
       {},
       std::string("position fen ") + kBlackPasses + " moves 0000\ngo depth 2\n",
       "info depth 1 score 64 nodes 2 nps S time T pv c1\n"
       "info depth 2 score 64 nodes 4 nps S time T pv c1\n"
       "bestmove c1\n"},
      {"the game is over",
       {"--level", "3"},
       std::string("position startpos moves ") + kWipeout + "\ngo depth 3\n",
       "info string the game is over\nbestmove 0000\n"},
      {"commands after go wait for its answer",
       {"--level", "2"},
       "position startpos\ngo\nquery p1turn\nposition startpos moves d3\nquery p1turn\n",
       "info depth 1 score -2 nodes 5 nps S time T pv d3\n"
       "info depth 2 score 0 nodes 22 nps S time T pv d3 e3\n"
       "bestmove d3\n"
       "response true\n"
       "response false\n"},
  });
}

// A line refused while a search runs is answered after its bestmove, as a command would be: a
// search deep enough to be running when the line is read.
TEST(UgiTest, ALineRefusedDuringASearchKeepsItsPlace) {
  const struct {
    std::string line;
    std::string refusal;
  } cases[] = {
      {"frobnicate", "info string unknown command 'frobnicate'"},
      {"query p1turn\x01", "info string control byte in line"},
      {std::string(70000, 'x'), "info string line too long"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    const EngineRun run = run_ugi("position startpos\ngo depth 12\n" + c.line + "\nisready\n");
    const std::size_t best = run.out.find("bestmove ");
    const std::size_t refused = run.out.find(c.refusal + "\n");
    ASSERT_NE(refused, std::string::npos) << run.out;
    EXPECT_LT(best, refused) << run.out;
    EXPECT_TRUE(run.out.ends_with(c.refusal + "\nreadyok\n")) << run.out;
  }
}

// The fields of an info line as pairs of key and value (pv's moves as one value).
std::vector<std::pair<std::string, std::string>> info_fields(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::pair<std::string, std::string>> fields;
  std::string word;
  words >> word;
  while (words >> word) {
    std::string value;
    if (word == "pv") {
      for (std::string move; words >> move;) value += (value.empty() ? "" : " ") + move;
    } else {
      words >> value;
    }
    fields.emplace_back(word, value);
  }
  return fields;
}

long field(const std::string& line, const std::string& key) {
  for (const auto& [name, value] : info_fields(line)) {
    if (name == key) return std::stol(value);
  }
  return -1;
}

// The legal squares of `position` as texts, for checking a move.
bool is_legal(const Othello& position, const std::string& move) {
  const int square = parse_square(move.c_str());
  return square >= 0 && (legal_squares(position) & square_bit(square)) != 0;
}

TEST(UgiTest, MovetimeIsKept) {
  // At the deepest level a movetime is what bounds the search.
  for (const int movetime : {100, 400}) {
    SCOPED_TRACE(movetime);
    UgiPeer peer({VESK_BINARY, "--ugi", "--level", "10"});
    peer.send("position startpos moves f5 d6 c3 d3 c4");
    const auto started = std::chrono::steady_clock::now();
    peer.send("go movetime " + std::to_string(movetime));
    std::vector<std::string> info;
    const std::optional<std::string> best = peer.answer("bestmove ", 10, &info);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(best.has_value());
    ASSERT_FALSE(info.empty());
    Othello position = kStartPosition;
    ASSERT_EQ(play_move_list(&position, "f5d6c3d3c4"), nullptr);
    EXPECT_TRUE(is_legal(position, best->substr(9))) << *best;
    // The search's own clock stays within the movetime (the pipe is the reserve's), but for the
    // moments a busy machine keeps the engine from running.
    constexpr long kSchedulingSlackMs = 200;
    EXPECT_LE(field(info.back(), "time"), movetime + kSchedulingSlackMs) << info.back();
    EXPECT_LT(took.count(), movetime + 1000);
    EXPECT_EQ(peer.quit(), 0);
  }
}

TEST(UgiTest, InfiniteReportsWhileItRunsAndStops) {
  UgiPeer peer({VESK_BINARY, "--ugi"});
  peer.send("position startpos moves f5");
  peer.send("go infinite");
  // Deeper and deeper iterations come before any stop.
  std::vector<std::string> info;
  for (int depth = 1; depth <= 6; ++depth) {
    const std::optional<std::string> line = peer.line(20);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(field(*line, "depth"), depth) << *line;
    info.push_back(*line);
  }
  // While it runs, readiness is answered and other commands wait for stop.
  peer.send("isready");
  peer.send("query p1turn");
  std::vector<std::string> more;
  EXPECT_EQ(peer.answer("readyok", 20, &more), "readyok");
  EXPECT_EQ(peer.answer("info string", 20, &more),
            "info string an infinite search is running: 'query' waits for stop");
  peer.send("stop");
  const std::optional<std::string> best = peer.answer("bestmove ", 20, &more);
  ASSERT_TRUE(best.has_value());
  info.insert(info.end(), more.begin(), more.end());
  // The move is the first of the deepest line reported.
  const auto fields = info_fields(info.back());
  EXPECT_EQ(best->substr(9), fields.back().second.substr(0, 2)) << info.back();
  peer.send("query p1turn");
  EXPECT_EQ(peer.answer("response ", 20), "response false");
  // A stop without a search does nothing.
  peer.send("stop");
  peer.send("isready");
  EXPECT_EQ(peer.line(20), "readyok");
  EXPECT_EQ(peer.quit(), 0);
}

TEST(UgiTest, InfiniteAnsweredAtTheEndOfInput) {
  const EngineRun run = run_ugi("position startpos\ngo infinite\n", {"--level", "2"});
  EXPECT_EQ(lines_starting(run.out, "bestmove ").size(), 1u) << run.out;
  EXPECT_EQ(run.exit_status, 0);
}

// Positions with few empty squares from seeded random play, where passes come often; with
// `pass_due`, only those whose side to move must pass.
std::vector<Othello> endgame_starts(int count, int empties, bool pass_due = false) {
  std::vector<Othello> starts;
  std::mt19937 generator(20270103);
  while (static_cast<int>(starts.size()) < count) {
    Othello position = kStartPosition;
    while (!position.game_over &&
           kSquareCount - std::popcount(position.black | position.white) > empties) {
      play(&position,
           must_pass(position) ? kPass : random_square(legal_squares(position), generator));
    }
    if (!position.game_over && (!pass_due || must_pass(position))) starts.push_back(position);
  }
  return starts;
}

TEST(UgiTest, PeerPlaysWholeGamesWithPassesAndClocks) {
  UgiPeer peer({VESK_BINARY, "--ugi", "--level", "4"});
  peer.send("ugi");
  std::optional<std::string> line;
  while ((line = peer.line(20)) && (line->starts_with("id ") || line->starts_with("option "))) {
  }
  ASSERT_EQ(line, "ugiok");
  peer.send("isready");
  ASSERT_EQ(peer.answer("readyok", 20), "readyok");
  struct Start {
    Othello position;
    int engine_side;
  };
  std::vector<Start> starts = {{kStartPosition, 0}, {kStartPosition, 1}};
  for (const char* fen : {kBlackPasses, kWhitePasses}) {
    Othello position;
    std::string error;
    const std::string text = fen;
    ASSERT_TRUE(read_ugi_fen(text.substr(0, text.find(' ')), text.substr(text.find(' ') + 1),
                             &position, &error));
    starts.push_back({position, 0});
  }
  int side = 0;
  for (const Othello& position : endgame_starts(16, 14)) starts.push_back({position, side ^= 1});
  // A pass due at once, to the engine and to the peer by turns.
  for (const Othello& position : endgame_starts(4, 12, true)) {
    starts.push_back({position, (position.ply_count & 1) ^ (side ^= 1)});
  }
  int engine_passes = 0;
  int peer_passes = 0;
  std::uint32_t seed = 1;
  for (const Start& start : starts) {
    // Half the games on a clock of two seconds and 20 ms a move, half by depth.
    const bool clocked = seed % 2 == 1;
    const PeerGame game =
        play_peer_game(&peer, start.position, start.engine_side, seed++, clocked ? 2000 : 0, 20);
    EXPECT_EQ(game.problem, "");
    engine_passes += game.engine_passes;
    peer_passes += game.peer_passes;
    std::string moves;
    for (const std::string& move : game.moves) moves += (moves.empty() ? "" : " ") + move;
    std::cout << "engine " << (start.engine_side == 0 ? "x" : "o") << " from "
              << ugi_fen(start.position) << (clocked ? " on 2+0.02" : " at depth 2") << ": "
              << moves << " -> " << game.result << " (engine passes " << game.engine_passes
              << ", peer passes " << game.peer_passes << ")\n";
  }
  EXPECT_GE(engine_passes, 3);
  EXPECT_GE(peer_passes, 3);
  EXPECT_EQ(peer.quit(), 0);
}

}  // namespace
