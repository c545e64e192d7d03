// The game commands, through the real executable.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "engine_run.h"
#include "reference_rules.h"
#include "rules.h"

namespace {

// Feeds numbered game commands to the engine process and compares what it writes with expected
// text. Most tests pass a whole script to run_engine and look at the two streams it returns:
// standard output has boards and traces ahead of the response lines, standard error has the
// commands with their responses. The texts and move lists defined first are the pieces from which
// display() and the tests assemble the expected output. The last test instead keeps one process
// open, sends one command at a time and plays the same moves on ReferenceGame, so that every board
// is compared with independently computed rows.
const std::string kResetReport =
    "\n"
    "iPieceCount[2]:\n"
    "[ 0][ 1]\n"
    "   2   2\n"
    "\n"
    "iCurrentPosition[64]:\n"
    " -  -  -  -  -  -  -  -  | 56 57 58 59 60 61 62 63 \n"
    " -  -  -  -  -  -  -  -  | 48 49 50 51 52 53 54 55 \n"
    " -  -  -  -  -  -  -  -  | 40 41 42 43 44 45 46 47 \n"
    " -  -  -  O  X  -  -  -  | 32 33 34 35 36 37 38 39 \n"
    " -  -  -  X  O  -  -  -  | 24 25 26 27 28 29 30 31 \n"
    " -  -  -  -  -  -  -  -  | 16 17 18 19 20 21 22 23 \n"
    " -  -  -  -  -  -  -  -  |  8  9 10 11 12 13 14 15 \n"
    " -  -  -  -  -  -  -  -  |  0  1  2  3  4  5  6  7 \n"
    "\n"
    "\n"
    "\n"
    "\n";

// After a move the header names the side that has just played, so the start position carries
// White's. The blank before the line end belongs to the compared text.
const char* const kWhiteHeader = "-------------White------------- \n";
const char* const kBlackHeader = "-------------Black------------- \n";

// A board display with its eight row lines given whole.
std::string display(const char* header, int black, int white, int moves, int ply,
                    const std::string& rows) {
  // The parentheses make std::to_string turn the chain into a std::string first; header + "Black
  // count " alone would add two character pointers and not compile.
  return header + ("Black count " + std::to_string(black) + "\nWhite count " +
                   std::to_string(white) + "\nNumber of moves " + std::to_string(moves) +
                   "\n\nPly " + std::to_string(ply) + "\n  a  b  c  d  e  f  g  h\n" + rows);
}

// P marks the squares the side to move may take, here Black's four openings. Row 1 is at the top,
// whereas the reset report puts squares 56 to 63 there.
const std::string kStartRows =
    "1 -  -  -  -  -  -  -  - \n"
    "2 -  -  -  -  -  -  -  - \n"
    "3 -  -  -  P  -  -  -  - \n"
    "4 -  -  P  O  X  -  -  - \n"
    "5 -  -  -  X  O  P  -  - \n"
    "6 -  -  -  -  P  -  -  - \n"
    "7 -  -  -  -  -  -  -  - \n"
    "8 -  -  -  -  -  -  -  - \n";
// Built during static initialisation, so it must stay below kStartRows in this file; placed above,
// it would copy a string that is not constructed yet.
const std::string kStartDisplay = display(kWhiteHeader, 2, 2, 4, 0, kStartRows);

// Moves from the start position that leave Black with no square while White has some, and the
// shortest game: Black takes every disc on its ninth move.
const std::string kToForcedPass =
    "10 move d3\n10 move c3\n10 move b3\n10 move b2\n"
    "10 move f5\n10 move a3\n10 move a1\n10 move c1\n";
// Nine moves add nine discs to the first four, so the final board holds 13 black discs, no white
// one and 51 empty squares.
const std::string kToGameEnd =
    "10 move d3\n10 move c3\n10 move b3\n10 move d2\n10 move e1\n"
    "10 move d6\n10 move d7\n10 move e3\n10 move f4\n";

// The response lines of standard output, in order.
std::vector<std::string> responses(const std::string& out) {
  // Board rows start with a digit or a blank and traces with a digit or a letter, so the first
  // character alone tells responses from the rest.
  std::vector<std::string> lines = lines_starting(out, "");
  std::erase_if(lines, [](const std::string& line) {
    return line.empty() || (line[0] != '=' && line[0] != '?');
  });
  return lines;
}

// The output of the last command of a run: everything after the response line before it.
std::string last_command_output(const std::string& out) {
  // Finds the start of the last line, which is the command's own response. Searching from size() -
  // 2 skips the newline that ends the text; when there is no earlier newline, npos + 1 wraps to 0.
  std::size_t start = out.rfind('\n', out.size() - 2) + 1;
  while (start > 0) {
    // Steps back one line per round. start - 1 is the newline that ends the previous line, so the
    // search begins just before it. For a reset followed by showboard, the walk stops at =7 and
    // returns the board together with =17.
    const std::size_t previous = out.rfind('\n', start - 2);
    const std::size_t line = previous == std::string::npos ? 0 : previous + 1;
    if (out[line] == '=' || out[line] == '?') return out.substr(start);
    start = line;
  }
  return out;
}

TEST(GameCommandsTest, ResetBoardPrintsTheReportAndTheStartPosition) {
  const EngineRun run = run_engine("7 reset_board\n");
  EXPECT_EQ(run.out, kResetReport + kStartDisplay + "=7\n");
  // Boards and reports must not reach standard error; the command and its response are the whole
  // of it.
  EXPECT_EQ(run.err, "7 reset_board\n=7\n");
}

TEST(GameCommandsTest, ShowboardBeforeAnyResetShowsTheStartPosition) {
  const EngineRun run = run_engine("17 showboard\n");
  EXPECT_EQ(run.out, kStartDisplay + "=17\n");
  EXPECT_EQ(run.err, "17 showboard\n=17\n");
}

TEST(GameCommandsTest, OpeningMovesPrintTracesAndTheNewBoard) {
  struct Case {
    const char* square;
    std::string trace;
    std::string display;
  };
  // The trace computes the square from zero-based row and column, so d3 gives 2 * 8 + 3 = 19. Temp
  // goes from 1 to 4 in the ascending order of the opening squares 19, 26, 37 and 44. Each opening
  // turns one disc, which leaves 4 black, 1 white and 3 replies.
  const Case cases[] = {
      {"d3", "2 *8 + 3 = 19\nTemp: 1\n",
       display(kBlackHeader, 4, 1, 3, 1,
               "1 -  -  -  -  -  -  -  - \n2 -  -  -  -  -  -  -  - \n3 -  -  P  X  P  -  -  - \n"
               "4 -  -  -  X  X  -  -  - \n5 -  -  P  X  O  -  -  - \n6 -  -  -  -  -  -  -  - \n"
               "7 -  -  -  -  -  -  -  - \n8 -  -  -  -  -  -  -  - \n")},
      {"c4", "3 *8 + 2 = 26\nTemp: 2\n",
       display(kBlackHeader, 4, 1, 3, 1,
               "1 -  -  -  -  -  -  -  - \n2 -  -  -  -  -  -  -  - \n3 -  -  P  -  P  -  -  - \n"
               "4 -  -  X  X  X  -  -  - \n5 -  -  P  X  O  -  -  - \n6 -  -  -  -  -  -  -  - \n"
               "7 -  -  -  -  -  -  -  - \n8 -  -  -  -  -  -  -  - \n")},
      {"f5", "4 *8 + 5 = 37\nTemp: 3\n",
       display(kBlackHeader, 4, 1, 3, 1,
               "1 -  -  -  -  -  -  -  - \n2 -  -  -  -  -  -  -  - \n3 -  -  -  -  -  -  -  - \n"
               "4 -  -  -  O  X  P  -  - \n5 -  -  -  X  X  X  -  - \n6 -  -  -  P  -  P  -  - \n"
               "7 -  -  -  -  -  -  -  - \n8 -  -  -  -  -  -  -  - \n")},
      {"e6", "5 *8 + 4 = 44\nTemp: 4\n",
       display(kBlackHeader, 4, 1, 3, 1,
               "1 -  -  -  -  -  -  -  - \n2 -  -  -  -  -  -  -  - \n3 -  -  -  -  -  -  -  - \n"
               "4 -  -  -  O  X  P  -  - \n5 -  -  -  X  X  -  -  - \n6 -  -  -  P  X  P  -  - \n"
               "7 -  -  -  -  -  -  -  - \n8 -  -  -  -  -  -  -  - \n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.square);
    const std::string line = std::string("10 move ") + c.square + "\n";
    const EngineRun run = run_engine("7 reset_board\n" + line);
    EXPECT_EQ(run.out, kResetReport + kStartDisplay + "=7\n" + c.trace + c.display + "=10\n");
    EXPECT_EQ(run.err, "7 reset_board\n=7\n" + line + "=10\n");
  }
}

TEST(GameCommandsTest, GenmoveAnswersALegalSquareAndLeavesTheBoard) {
  const std::set<std::string> opening = {"d3", "c4", "f5", "e6"};
  struct Case {
    const char* colour;
    const char* header;
  };
  // The colour asked for only picks the next header; the square is always Black's.
  const Case cases[] = {{"black", kWhiteHeader}, {"white", kBlackHeader}, {"B", kBlackHeader}};
  // Only the full word black yields White's header; B is accepted but gives the same header as
  // white.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    const std::string line = std::string("12 genmove ") + c.colour + "\n";
    const EngineRun run = run_engine("7 reset_board\n" + line + "17 showboard\n");
    const std::string prefix = kResetReport + kStartDisplay + "=7\n";
    ASSERT_EQ(run.out.substr(0, prefix.size()), prefix);
    // The genmove square varies between runs, so the output is taken apart from both ends: the
    // known reset text is cut off here and the known showboard text below, leaving the genmove
    // output in between.
    const std::string rest = run.out.substr(prefix.size());
    const std::string board_part = display(c.header, 2, 2, 4, 0, kStartRows) + "=17\n";
    // Must hold before the subtraction that follows, since a shorter rest would wrap the unsigned
    // difference.
    ASSERT_GT(rest.size(), board_part.size());
    EXPECT_EQ(rest.substr(rest.size() - board_part.size()), board_part);
    const std::string genmove_part = rest.substr(0, rest.size() - board_part.size());
    ASSERT_GE(genmove_part.size(), 3u);
    // The output ends with the two characters of the square and a newline, so the square starts
    // three characters from the end. It is then put back into the expected text, which proves that
    // the move line and the response name the same square.
    const std::string square = genmove_part.substr(genmove_part.size() - 3, 2);
    EXPECT_EQ(opening.count(square), 1u) << square;
    EXPECT_EQ(genmove_part, "Enter GenMove\ndata[0] = " + std::string(c.colour) +
                                "\nEnter GenMove Color\nmove " + square + "\n=12 " + square + "\n");
    EXPECT_EQ(run.err, "7 reset_board\n=7\n" + line + "=12 " + square + "\n17 showboard\n=17\n");
  }
}

TEST(GameCommandsTest, ForcedPassIsAnsweredAndPlayed) {
  const EngineRun run =
      run_engine("7 reset_board\n" + kToForcedPass + "12 genmove black\n10 move d7\n10 move -\n");
  const std::vector<std::string> answers = responses(run.out);
  // One reset, eight moves, one genmove and two more moves make 12 responses. The assertion also
  // guards the indexing below.
  ASSERT_EQ(answers.size(), 12u);
  for (int k = 1; k <= 8; ++k) EXPECT_EQ(answers[k], "=10") << k;
  EXPECT_EQ(answers[9], "=12 -");
  EXPECT_EQ(answers[10], "?10 illegal move");
  EXPECT_EQ(answers[11], "=10");
  // The pass hands the turn back to White with its legal squares recomputed.
  const std::string pass = "---------Black PASS--------\n";
  ASSERT_NE(run.out.find(pass), std::string::npos);
  const std::string after_pass = run.out.substr(run.out.find(pass) + pass.size());
  // Eight moves on four discs give 12, split 8 to 4, and a pass changes neither count. White has
  // two replies.
  EXPECT_EQ(after_pass.substr(0, after_pass.find("Ply")),
            std::string(kBlackHeader) + "Black count 8\nWhite count 4\nNumber of moves 2\n\n");
  EXPECT_NE(after_pass.find("Ply 1\n"), std::string::npos);
  // While the pass marker holds, every empty square shows as playable.
  EXPECT_NE(run.out.find("Number of moves 64\n"), std::string::npos);
}

TEST(GameCommandsTest, EndOfGameRefusesFurtherMoves) {
  const EngineRun run = run_engine("7 reset_board\n" + kToGameEnd +
                                   "10 move -\n10 move a1\n12 genmove black\n17 showboard\n"
                                   "13 game_over B+64\n7 reset_board\n10 move d3\n");
  const std::vector<std::string> answers = responses(run.out);
  // One reset, nine moves and the seven commands after them make 17 responses. The last two show
  // that a reset lifts the end of the game and that moves are taken again.
  ASSERT_EQ(answers.size(), 17u);
  for (int k = 1; k <= 9; ++k) EXPECT_EQ(answers[k], "=10") << k;
  EXPECT_EQ(answers[10], "?10 game over");
  EXPECT_EQ(answers[11], "?10 game over");
  EXPECT_EQ(answers[12], "?12 game over");
  EXPECT_EQ(answers[13], "=17");
  EXPECT_EQ(answers[14], "=13");
  EXPECT_EQ(answers[15], "=7");
  EXPECT_EQ(answers[16], "=10");
  // Ply shows 1 after nine moves, as it does after the first: it alternates between 0 and 1 rather
  // than counting the moves.
  EXPECT_NE(run.out.find("Number of moves 0\n\nPly 1\n"), std::string::npos);
  EXPECT_NE(run.out.find("White count 0\n"), std::string::npos);
}

TEST(GameCommandsTest, RefusedCommandsChangeNothing) {
  struct Case {
    const char* name;
    std::string before;
    std::string line;
    std::string answer;
  };
  // The illegal squares sit around the legal ones in index order: a1 is 0, c3 is 18 and thus just
  // below d3 at 19, and h8 is 63, above e6 at 44. Cases with a non-empty before start from a due
  // pass or a finished game.
  const Case cases[] = {
      {"letter past h", "", "10 move i1\n", "?10 invalid square"},
      {"row 0", "", "10 move a0\n", "?10 invalid square"},
      {"row 9", "", "10 move a9\n", "?10 invalid square"},
      {"upper case", "", "10 move D3\n", "?10 invalid square"},
      {"one character", "", "10 move d\n", "?10 invalid square"},
      {"three characters", "", "10 move d3x\n", "?10 invalid square"},
      {"not legal", "", "10 move a1\n", "?10 illegal move"},
      {"not legal, below a legal square", "", "10 move c3\n", "?10 illegal move"},
      {"above every legal square", "", "10 move h8\n", "?10 illegal move"},
      {"occupied", "", "10 move e5\n", "?10 illegal move"},
      {"pass with moves", "", "10 move -\n", "?10 illegal move"},
      {"pass with moves, longer text", "", "10 move --\n", "?10 illegal move"},
      {"move without argument", "", "10 move\n", "?10 missing argument"},
      {"genmove without argument", "", "12 genmove\n", "?12 missing argument"},
      {"square while a pass is due", kToForcedPass, "10 move d7\n", "?10 illegal move"},
      {"after the end", kToGameEnd, "10 move -\n", "?10 game over"},
      {"genmove after the end", kToGameEnd, "12 genmove white\n", "?12 game over"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string setup = "7 reset_board\n" + c.before + "17 showboard\n";
    // Two separate processes run the same setup, and only the second gets the refused line. The
    // comparison depends on the setup printing the same text both times, so it must not contain a
    // genmove that picks a square.
    const EngineRun plain = run_engine(setup);
    const EngineRun run = run_engine(setup + c.line + "17 showboard\n");
    // Nothing but the refusal is printed, and the board display afterwards is the one before.
    const std::string board_before = last_command_output(plain.out);
    EXPECT_EQ(run.out, plain.out + c.answer + "\n" + board_before);
    EXPECT_EQ(run.err, plain.err + c.line + c.answer + "\n17 showboard\n=17\n");
  }
}

// The side to move of the reference position and whether the game goes on.
struct ReferenceGame {
  // Bit number is row * 8 + column, both from zero. Black holds bits 28 and 35, which are e4 and
  // d5; White holds 27 and 36, which are d4 and e5.
  reference::Board black = 0x0000000810000000;
  reference::Board white = 0x0000001008000000;
  bool white_to_move = false;
  bool must_pass = false;
  bool over = false;

  // Both accessors return references, so play() changes the boards through them. What they refer
  // to swaps as soon as white_to_move is toggled.
  reference::Board& mover() { return white_to_move ? white : black; }
  reference::Board& other() { return white_to_move ? black : white; }

  // Plays a square (or the pass, square -1) and settles who moves next.
  void play(int square) {
    if (square >= 0) {
      // The flips must be computed before either board changes. For d3, square 19, the only flip
      // is 27: Black goes from {28, 35} to {19, 27, 28, 35} and White keeps 36.
      const reference::Board flipped = reference::flips(mover(), other(), square);
      mover() |= flipped | (reference::Board{1} << square);
      other() &= ~flipped;
    }
    // From here on mover() is the opponent of the side that just played, so can_move asks about
    // the next player and can_reply about the one after.
    white_to_move = !white_to_move;
    const bool can_move = reference::legal_squares(mover(), other()) != 0;
    const bool can_reply = reference::legal_squares(other(), mover()) != 0;
    // A side without a square passes only if the other can still move; when neither can, the game
    // is over. The two flags are therefore never set together.
    must_pass = !can_move && can_reply;
    over = !can_move && !can_reply;
  }

  // The eight row lines as the board display writes them.
  std::string rows() {
    // Mirrors the engine's display: all empty squares count as playable while a pass is due, and
    // none once the game is over.
    const reference::Board legal = must_pass ? ~(black | white)
                                   : over    ? 0
                                             : reference::legal_squares(mover(), other());
    std::string text;
    for (int row = 0; row < 8; ++row) {
      text += static_cast<char>('1' + row);
      for (int column = 0; column < 8; ++column) {
        text += reference::has(black, row, column)   ? " X "
                : reference::has(white, row, column) ? " O "
                : reference::has(legal, row, column) ? " P "
                                                     : " - ";
      }
      text += "\n";
    }
    return text;
  }
};

// Whole games through the protocol: every board display is checked against the reference rules.
// The moves come from the test's own seeded generator, so the games really differ; the engine's
// genmove answer is checked for legality at every turn.
TEST(GameCommandsTest, RandomGamesMatchTheReferenceRules) {
  // One process serves all 60 games, so state left behind by one game would show up in the next.
  ChildProcess engine;
  std::string error;
  ASSERT_TRUE(engine.start({VESK_BINARY}, &error)) << error;
  constexpr double kTimeout = 10;
  // The seed is fixed and std::mt19937 is fully specified by the standard, so a failing game comes
  // back on the next run.
  std::mt19937 random(20261215);
  std::set<std::string> distinct_games;
  std::string response;
  std::vector<std::string> lines;
  for (int game = 0; game < 60; ++game) {
    ReferenceGame reference_game;
    std::string moves;
    ASSERT_TRUE(engine.send("7 reset_board"));
    ASSERT_EQ(engine.read_response(kTimeout, &response), ChildProcess::Read::kResponse);
    ASSERT_EQ(response, "=7");
    while (!reference_game.over) {
      const char* colour = reference_game.white_to_move ? "white" : "black";
      // Taken before genmove is sent. Genmove leaves the board alone, so the same set serves to
      // check the engine's answer and to draw the move really played.
      const U64 legal = reference::legal_squares(reference_game.mover(), reference_game.other());
      ASSERT_TRUE(engine.send(std::string("12 genmove ") + colour));
      ASSERT_EQ(engine.read_response(kTimeout, &response), ChildProcess::Read::kResponse);
      ASSERT_EQ(response.substr(0, 4), "=12 ");
      const std::string answer = response.substr(4);
      std::string square = "-";
      int index = -1;
      if (reference_game.must_pass) {
        ASSERT_EQ(answer, "-");
      } else {
        ASSERT_EQ(answer.size(), 2u);
        // Turns the answer into a bit number: d3 becomes ('3' - '1') * 8 + ('d' - 'a') = 19.
        ASSERT_TRUE((legal >> ((answer[1] - '1') * 8 + (answer[0] - 'a'))) & 1) << answer;
        // The remainder is never taken by zero: the game is not over and no pass is due, so the
        // mover has at least one square.
        index = nth_square(legal, random() % static_cast<unsigned>(std::popcount(legal)));
        square = {static_cast<char>('a' + index % 8), static_cast<char>('1' + index / 8)};
      }
      moves += square;
      reference_game.play(index);
      lines.clear();
      ASSERT_TRUE(engine.send("10 move " + square));
      ASSERT_EQ(engine.read_response(kTimeout, &response, &lines), ChildProcess::Read::kResponse);
      ASSERT_EQ(response, "=10");
      // Keeps size() - 8 below from wrapping. The display ends with its eight rows right before
      // the response, so the last eight lines are the board.
      ASSERT_GE(lines.size(), 8u);
      std::string rows;
      for (std::size_t k = lines.size() - 8; k < lines.size(); ++k) rows += lines[k] + "\n";
      ASSERT_EQ(rows, reference_game.rows()) << "game " << game << " after " << square;
    }
    distinct_games.insert(moves);
    ASSERT_TRUE(engine.send("12 genmove black"));
    ASSERT_EQ(engine.read_response(kTimeout, &response), ChildProcess::Read::kResponse);
    ASSERT_EQ(response, "?12 game over");
  }
  // A repeated game would shrink the set, so this proves that 60 different move sequences were
  // compared.
  EXPECT_EQ(distinct_games.size(), 60u);
  ASSERT_TRUE(engine.send("5 quit"));
  ASSERT_EQ(engine.read_response(kTimeout, &response), ChildProcess::Read::kResponse);
  engine.stop();
  EXPECT_EQ(engine.exit_description(), "exited with status 0");
}

}  // namespace
