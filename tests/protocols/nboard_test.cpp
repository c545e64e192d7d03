// `vesk --nboard` through the real executable: transcripts byte for byte (the seconds a search
// took read "T"), the values of hint and go against a plain negamax and published endgame values,
// and go in every position of whole games.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_run.h"
#include "ggf.h"
#include "notation.h"
#include "problem.h"
#include "reference_search.h"
#include "rules.h"
#include "search.h"

namespace {

using reference::negamax;

struct NboardTranscript {
  const char* name;
  std::string input;
  std::string out;
};

EngineRun run_nboard(const std::string& input, const std::vector<std::string>& options = {}) {
  std::vector<std::string> argv = {VESK_BINARY, "--nboard"};
  argv.insert(argv.end(), options.begin(), options.end());
  return run_program(argv, input);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::istringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  return parts;
}

bool is_count(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "12.34" or "-0.50": discs and seconds as the engine writes them.
bool is_two_decimals(const std::string& text) {
  const std::size_t point = text.find('.');
  const std::size_t sign = text.starts_with("-") ? 1 : 0;
  return point != std::string::npos && point > sign && text.size() == point + 3 &&
         is_count(text.substr(sign, point - sign)) && is_count(text.substr(point + 1));
}

// The output with the seconds of nodestats and === lines, which depend on the clock, as "T", and
// the nodes, which depend on the search's inner workings, as "N".
std::string without_times(const std::string& out) {
  std::istringstream lines(out);
  std::string text;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> words = split(line, ' ');
    const std::vector<std::string> answer = split(line, '/');
    if (words.size() == 3 && words[0] == "nodestats" && is_count(words[1]) &&
        is_two_decimals(words[2])) {
      line = "nodestats N T";
    } else if (line.starts_with("=== ") && answer.size() == 3 && is_two_decimals(answer[2])) {
      line = answer[0] + "/" + answer[1] + "/T";
    }
    text += line + "\n";
  }
  return text;
}

// Standard output carries the engine's lines and nothing else; standard error stays silent.
void expect_nboard_transcripts(const std::vector<NboardTranscript>& cases) {
  for (const NboardTranscript& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = run_nboard(c.input);
    EXPECT_EQ(without_times(run.out), c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

std::string set_game(const Othello& start, const std::string& moves) {
  return "set game (;GM[Othello]PC[test]PB[a]PW[b]TI[5:00]TY[8]BO[" + ggf_board(start) + "]" +
         moves + ";)\n";
}

// A value in discs as the engine writes it.
std::string discs_text(double discs) {
  double rounded = std::round(discs * 100) / 100;
  if (rounded == 0) rounded = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", rounded);
  return text;
}

std::string units_text(int units) {
  if (units > search::kWinScore) return discs_text(units - search::kWinScore);
  if (units < -search::kWinScore) return discs_text(units + search::kWinScore);
  return discs_text(static_cast<double>(units) / search::kUnitsPerDisc);
}

struct SearchLine {
  std::vector<int> moves;
  std::string eval;
  std::string depth;
};

// The search lines of `out`: "search PV EVAL 0 DEPTH", the PV moves two characters each.
std::vector<SearchLine> search_lines(const std::string& out) {
  std::vector<SearchLine> found;
  for (const std::string& line : lines_starting(out, "search ")) {
    std::istringstream words(line);
    std::string word, pv, zero;
    SearchLine parsed;
    words >> word >> pv >> parsed.eval >> zero >> parsed.depth;
    EXPECT_EQ(zero, "0") << line;
    for (std::size_t at = 0; at < pv.size(); at += kSquareTextLength) {
      int move;
      EXPECT_TRUE(parse_move(pv.substr(at, kSquareTextLength).c_str(), kGgfPassWord, &move))
          << line;
      parsed.moves.push_back(move);
    }
    found.push_back(parsed);
  }
  return found;
}

// Plays `moves` from `position`; false when one is not legal.
bool play_line(Othello* position, const std::vector<int>& moves) {
  for (const int move : moves) {
    if (play(position, move) == MoveResult::kRefused) return false;
  }
  return true;
}

// The position reached from the start position through a move list such as "f5d6".
Othello after_moves(const std::string& moves) {
  Othello position = kStartPosition;
  EXPECT_EQ(play_move_list(&position, moves.c_str()), nullptr) << moves;
  return position;
}

// The same moves as GGF properties, "B[f5]W[d6]".
std::string ggf_moves(const std::string& moves) {
  std::string properties;
  for (std::size_t at = 0; at < moves.size(); at += kSquareTextLength) {
    properties += (after_moves(moves.substr(0, at)).ply_count & 1) ? "W[" : "B[";
    properties += moves.substr(at, kSquareTextLength) + "]";
  }
  return properties;
}

// The shortest game: Black wipes White out in nine moves.
const std::string kShortestGame = "B[d3]W[c3]B[b3]W[d2]B[e1]W[d6]B[d7]W[e3]B[f4]";
// Eight moves after which Black has no square and must pass; White then has e3 and f6.
const std::string kToBlackPass = "B[d3]W[c3]B[b3]W[b2]B[f5]W[a3]B[a1]W[c1]";

const std::string kStartGame = set_game(kStartPosition, "");

TEST(NboardTest, AnswersEveryCommandAndItsErrors) {
  static const char kNulLine[] = "ping 1\0 2\nping 3\n";
  expect_nboard_transcripts({
      {"nboard", "nboard 2\nnboard 1\nnboard\nnboard 2 3\n",
       "set myname Vesk\nstatus unsupported protocol version '1'\n"
       "status unsupported protocol version ''\nstatus unsupported protocol version '2 3'\n"},
      {"ping", "ping 7\nping -3\nping\nping x\nping 1 2\n",
       "pong 7\npong -3\nstatus bad ping ''\nstatus bad ping 'x'\nstatus bad ping '1 2'\n"},
      {"learn", "learn\nlearn now\n", "learned\nstatus learn takes no argument\n"},
      // Nothing after quit is read.
      {"quit", "quit now\nping 1\nquit\nping 2\n", "status quit takes no argument\npong 1\n"},
      {"set depth", "set depth 6\nset depth 99\nset depth 0\nset depth six\nset depth\n",
       "status bad depth '0'\nstatus bad depth 'six'\nstatus bad depth ''\n"},
      {"set contempt", "set contempt 0\nset contempt -150\nset contempt 1.5\n",
       "status bad contempt '1.5'\n"},
      {"set game", kStartGame + "set game (;GM[Othello]BO[8 " + std::string(64, '-') + " *];)\n",
       ""},
      {"move",
       kStartGame + "move d3\nmove C3\nmove b3/1.50/0.25\nmove PA\nmove d9\nmove d3 c3\n" +
           "move\nmove b3\nmove a1/x\nmove a1//-1\nmove a1//86401\n",
       "status illegal move 'PA'\nstatus bad move 'd9'\nstatus bad move 'd3 c3'\n"
       "status bad move ''\nstatus illegal move 'b3'\nstatus bad move 'a1/x'\n"
       "status bad move 'a1//-1'\nstatus bad move 'a1//86401'\n"},
      {"go and hint", "go now\nhint 0\nhint -1\nhint two\nhint\n",
       "status go takes no argument\nstatus bad hint count '0'\nstatus bad hint count '-1'\n"
       "status bad hint count 'two'\nstatus bad hint count ''\n"},
      {"after the end", set_game(kStartPosition, kShortestGame) + "go\nhint 1\nmove pa\nmove a1\n",
       "status game over\nstatus game over\nstatus illegal move 'pa'\nstatus illegal move 'a1'\n"},
      {"unknown commands", "analyze\nGO\nset\nset name x\nset  depth 3\nping7\n",
       "status unknown command 'analyze'\nstatus unknown command 'GO'\n"
       "status unknown command 'set'\nstatus unknown command 'set name x'\n"
       "status unknown command 'ping7'\n"},
      {"blanks, tabs and carriage returns", "\n  \n\r\n\tping\t 4 \r\n", "pong 4\n"},
      {"line too long", "ping " + std::string(70000, '1') + "\nping 2\n",
       "status line too long\npong 2\n"},
      {"NUL byte", std::string(kNulLine, sizeof kNulLine - 1), "status NUL byte in line\npong 3\n"},
      {"end of input without a line feed", "ping 5", "pong 5\n"},
      {"nothing in, nothing out", "", ""},
  });
}

TEST(NboardTest, RefusesBadGamesAndKeepsThePosition) {
  const std::string start = ggf_board(kStartPosition);
  const std::string empty_board = std::string(64, '-');
  expect_nboard_transcripts({
      {"not a record", "set game GM[Othello]\nset game (;GM[Othello]\nset game (;)\n",
       "status bad game: not a game record: it does not start with '(;'\nstatus bad game: not a "
       "game record: it does not end with ';)'\n"
       "status bad game: not a game record: it does not end with ';)'\n"},
      {"malformed property",
       "set game (;GM[Othello]BO[8 " + empty_board + " *];x)\n" +
           "set game (;gm[Othello];)\nset game (;GM[Othello;)\nset game (;GM[Othello]\tTY[8];)\n",
       "status bad game: not a game record: it does not end with ';)'\nstatus bad game: malformed "
       "property\n"
       "status bad game: malformed property\nstatus bad game: malformed property\n"},
      {"another game", "set game (;GM[Go];)\n", "status bad game: not an Othello game: GM[Go]\n"},
      {"a tab quoted", "set game (;GM[G\to];)\n",
       "status bad game: not an Othello game: GM[G?o]\n"},
      {"a line with a control byte is malformed", "set game (;GM[G\ro\x01];)\nping 1 \r\n",
       "status control byte in line\npong 1\n"},
      {"boards",
       "set game (;BO[10 " + empty_board + " *];)\nset game (;BO[8 " + empty_board + "];)\n" +
           "set game (;BO[8 " + empty_board + "x *];)\nset game (;BO[8 " + empty_board +
           " * O];)\nset game (;BO[8 " + empty_board.substr(1) + "x *];)\n",
       "status bad game: bad board '10 " + empty_board + " *'\nstatus bad game: bad board '8 " +
           empty_board + "'\nstatus bad game: bad board '8 " + empty_board +
           "x *'\nstatus bad game: bad board '8 " + empty_board +
           " * O'\nstatus bad game: bad board '8 " + empty_board.substr(1) + "x *'\n"},
      {"board after a move", "set game (;B[d3]BO[" + start + "];)\n",
       "status bad game: the board comes after a move\n"},
      {"time controls", "set game (;TI[15:xx];)\nset game (;TI[1:2:3:4];)\n",
       "status bad game: bad time control '15:xx'\n"
       "status bad game: bad time control '1:2:3:4'\n"},
      {"moves",
       "set game (;B[d3]W[c9];)\nset game (;B[d3]W[a1];)\nset game (;W[d3];)\n"
       "set game (;B[d3//-1];)\n",
       "status bad game: move 2 (W[c9]) is unreadable\n"
       "status bad game: move 2 (W[a1]) is not legal\n"
       "status bad game: move 1 (W[d3]) is not legal\n"
       "status bad game: move 1 (B[d3//-1]) has a bad time\n"},
      {"a refused game keeps the last one",
       kStartGame + "move d3\nset game (;B[d3]W[a1];)\n" + "move c3\nmove d3\n",
       "status bad game: move 2 (W[a1]) is not legal\nstatus illegal move 'd3'\n"},
  });
}

// At depth 1 every move is valued by the evaluation of the position after it; deeper, by plain
// negamax. The best value is go's, and each line of play ends where the evaluation gives its value.
TEST(NboardTest, HintAndGoAgreeWithAPlainNegamax) {
  for (const char* moves : {"", "f5d6c3d3c4", "f5f6e6f4e3c5c4d3c6"}) {
    const Othello position = after_moves(moves);
    for (int depth = 1; depth <= 3; ++depth) {
      SCOPED_TRACE(::testing::Message() << "after '" << moves << "' at depth " << depth);
      const EngineRun run =
          run_nboard("set depth " + std::to_string(depth) + "\n" +
                     set_game(kStartPosition, ggf_moves(moves)) + "hint 64\ngo\n");
      const std::vector<SearchLine> lines = search_lines(run.out);
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(std::popcount(position.legal)));

      std::vector<std::pair<int, int>> expected;  // value, square; best first, ties by square
      for (U64 squares = position.legal; squares != 0; squares &= squares - 1) {
        Othello after = position;
        play(&after, std::countr_zero(squares));
        expected.push_back({-negamax(after, depth - 1), std::countr_zero(squares)});
      }
      std::stable_sort(expected.begin(), expected.end(),
                       [](const auto& a, const auto& b) { return a.first > b.first; });
      for (std::size_t k = 0; k < lines.size(); ++k) {
        ASSERT_FALSE(lines[k].moves.empty());
        EXPECT_EQ(lines[k].moves[0], expected[k].second) << k;
        EXPECT_EQ(lines[k].eval, units_text(expected[k].first)) << k;
        EXPECT_EQ(lines[k].depth, std::to_string(depth));
        Othello end = position;
        ASSERT_TRUE(play_line(&end, lines[k].moves));
        const int sign = (end.ply_count & 1) == (position.ply_count & 1) ? 1 : -1;
        EXPECT_EQ(sign * negamax(end, 0), expected[k].first) << k;
      }
      const std::vector<std::string> answers = lines_starting(run.out, "=== ");
      ASSERT_EQ(answers.size(), 1u);
      const std::string answer = answers[0].substr(4);
      EXPECT_EQ(answer.substr(kSquareTextLength, answer.rfind('/') - kSquareTextLength),
                "/" + units_text(expected[0].first));
      int chosen;
      ASSERT_TRUE(parse_move(answer.substr(0, kSquareTextLength).c_str(), kGgfPassWord, &chosen));
      Othello after = position;
      ASSERT_NE(play(&after, chosen), MoveResult::kRefused);
      EXPECT_EQ(-negamax(after, depth - 1), expected[0].first);
    }
  }
}

// Published endgame problems, one with each side to move, on boards that are not the start
// position: every move's exact value, "100%" as the depth, and a line of play that ends the game
// with that value.
TEST(NboardTest, HintAtASolvedPositionShowsExactValues) {
  std::ifstream file(VESK_TEST_DATA "/endgame.obf");
  std::vector<std::string> problems;
  for (std::string line; std::getline(file, line);) problems.push_back(line);
  for (const std::size_t index : {0u, 3u}) {
    SCOPED_TRACE(problems.at(index));
    Problem problem;
    ASSERT_EQ(parse_problem(problems.at(index), &problem), "");
    const Othello& position = problem.position;
    const EngineRun run = run_nboard("set depth 6\n" + set_game(position, "") + "hint 64\ngo\n");

    std::vector<MoveValue> values = problem.values;
    std::stable_sort(values.begin(), values.end(),
                     [](const MoveValue& a, const MoveValue& b) { return a.score > b.score; });
    const std::vector<SearchLine> lines = search_lines(run.out);
    ASSERT_EQ(lines.size(), values.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
      EXPECT_EQ(lines[k].moves[0], values[k].square) << k;
      EXPECT_EQ(lines[k].eval, discs_text(values[k].score)) << k;
      EXPECT_EQ(lines[k].depth, "100%");
      Othello end = position;
      ASSERT_TRUE(play_line(&end, lines[k].moves));
      EXPECT_TRUE(end.game_over);
      const int black_ahead = final_disc_difference(end);
      EXPECT_EQ((position.ply_count & 1) ? -black_ahead : black_ahead, values[k].score);
    }
    EXPECT_EQ(lines_starting(without_times(run.out), "=== "),
              std::vector<std::string>{"=== " + move_text(values[0].square, kGgfPassWord) + "/" +
                                       discs_text(values[0].score) + "/T"});
  }
}

// A game set from a board other than the start, through a pass given or left out, ends where the
// rules say: hint at depth 1 lists the moves there, valued by the evaluation after each.
TEST(NboardTest, SetGameTakesAnyStartBoardAndPasses) {
  const Othello start = after_moves("d3c3");
  const Othello passing = after_moves("d3c3b3b2f5a3a1c1");
  ASSERT_TRUE(must_pass(passing));
  Othello white_to_move = passing;
  play(&white_to_move, kPass);

  // The lines "search e3 ..." and "search f6 ..." of White's moves, best first.
  std::vector<std::pair<int, std::string>> white_lines;
  for (const char* square : {"e3", "f6"}) {
    Othello after = white_to_move;
    play(&after, parse_square(square));
    const int value = -negamax(after, 0);
    white_lines.push_back(
        {value, "search " + std::string(square) + " " + units_text(value) + " 0 1\n"});
  }
  std::stable_sort(white_lines.begin(), white_lines.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  const std::string white_hint = "status thinking\n" + white_lines[0].second +
                                 white_lines[1].second + "nodestats N T\nstatus\n";
  const std::string rest = "B[b3]W[b2/1.50/0.25]B[f5]W[a3//2]B[a1/-3]W[c1]";
  const std::string best = white_lines[0].second.substr(7, 2);
  const int pass_value = -std::max(white_lines[0].first, white_lines[1].first);
  // Black's hint is its pass, then White's best reply, one ply deep as a pass fills no square.
  const std::string black_hint = "status thinking\nsearch PA" + best + " " +
                                 units_text(pass_value) + " 0 1\nnodestats N T\nstatus\n";
  expect_nboard_transcripts({
      {"an explicit pass", "set depth 1\n" + set_game(start, rest + "B[PA]") + "hint 9\n",
       white_hint},
      {"the pass due", "set depth 1\n" + set_game(start, rest) + "hint 9\n", black_hint},
      {"the pass by move", "set depth 1\n" + set_game(start, rest) + "move pa\nhint 9\n",
       white_hint},
      {"a pass by the wrong side", set_game(start, rest + "W[PA]"),
       "status bad game: move 7 (W[PA]) is not legal\n"},
  });
  // A move of the other side stands for the pass left out, in a record and by move.
  const EngineRun left_out =
      run_nboard("set depth 1\n" + set_game(start, rest + "W[e3]") + "hint 9\n");
  EXPECT_EQ(lines_starting(left_out.out, "status "), std::vector<std::string>{"status thinking"})
      << left_out.out;
  // Alike but for the search's time, which a loaded machine varies.
  EXPECT_EQ(
      without_times(run_nboard("set depth 1\n" + set_game(start, rest) + "move e3\nhint 9\n").out),
      without_times(left_out.out));
}

// go leaves the position alone: the same hint before and after, the same answer twice, and its
// move is still to play.
TEST(NboardTest, GoNeverChangesThePosition) {
  const std::string game = set_game(kStartPosition, "B[f5]W[d6]B[c3]");
  const std::string out =
      without_times(run_nboard("set depth 3\n" + game + "hint 64\ngo\ngo\nhint 64\n").out);
  // Each answer ends with an empty status line.
  std::vector<std::string> answers;
  for (std::size_t begin = 0, end; (end = out.find("status\n", begin)) != std::string::npos;) {
    answers.push_back(out.substr(begin, end - begin));
    begin = end + std::string("status\n").size();
  }
  ASSERT_EQ(answers.size(), 4u) << out;
  EXPECT_EQ(answers[0], answers[3]);
  EXPECT_EQ(answers[1], answers[2]);
  const std::string square = lines_starting(answers[1], "=== ").at(0).substr(4, kSquareTextLength);
  EXPECT_EQ(run_nboard(game + "go\nmove " + square + "\n").out.find("status illegal"),
            std::string::npos);
}

// Every position of seeded random games, passes included, told as the game so far: go answers a
// legal move for the side to move (PA exactly when a pass is due), with an eval and a time when it
// searches, and "status game over" at the end.
TEST(NboardTest, GoAnswersALegalMoveInEveryPosition) {
  constexpr int kGames = 3;
  std::vector<Othello> positions;
  std::string input;
  int passes = 0;
  for (int game = 0; game < kGames; ++game) {
    std::mt19937 random(game);
    Othello position = kStartPosition;
    std::string moves;
    for (;;) {
      positions.push_back(position);
      input += set_game(kStartPosition, moves) + "go\n";
      if (position.game_over) break;
      passes += must_pass(position) ? 1 : 0;
      const int move = must_pass(position)
                           ? kPass
                           : nth_square(position.legal, random() % std::popcount(position.legal));
      moves +=
          std::string((position.ply_count & 1) ? "W[" : "B[") + move_text(move, kGgfPassWord) + "]";
      play(&position, move);
    }
  }
  ASSERT_GT(passes, 0) << "the games should hold a pass";

  for (const char* level : {"0", "1"}) {
    SCOPED_TRACE(level);
    const EngineRun run = run_nboard(input, {"--level", level});
    std::vector<std::string> answers;
    for (const std::string& line : split(run.out, '\n')) {
      if (line.starts_with("=== ") || line == "status game over") answers.push_back(line);
    }
    ASSERT_EQ(answers.size(), positions.size()) << run.out;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      Othello position = positions[k];
      if (position.game_over) {
        EXPECT_EQ(answers[k], "status game over");
        continue;
      }
      // "=== d3" at random, "=== d3/-1.25/0.01" from the search.
      const std::vector<std::string> parts = split(answers[k].substr(4), '/');
      if (level == std::string("0")) {
        ASSERT_EQ(parts.size(), 1u) << answers[k];
      } else {
        ASSERT_EQ(parts.size(), 3u) << answers[k];
        EXPECT_TRUE(is_two_decimals(parts[1]) && is_two_decimals(parts[2])) << answers[k];
        EXPECT_FALSE(parts[2].starts_with("-")) << answers[k];
      }
      int move;
      ASSERT_TRUE(parse_move(parts[0].c_str(), kGgfPassWord, &move)) << answers[k];
      EXPECT_EQ(parts[0], move_text(move, kGgfPassWord));
      EXPECT_EQ(move == kPass, must_pass(position)) << answers[k];
      EXPECT_NE(play(&position, move), MoveResult::kRefused) << answers[k];
    }
  }
}

}  // namespace
