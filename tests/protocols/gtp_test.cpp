// `vesk --gtp` through the real executable: GTP transcripts byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vesk.h"
#include "engine_run.h"
#include "rules.h"

namespace {

// Runs the engine with --gtp on a complete input text and compares the answers with an expected
// transcript. Most tests list cases of this type and give them to expect_gtp_transcripts, which
// starts a new process for each, so no case depends on another. Expected text is put together from
// kOk, repeat() and board(), and the shared move lists bring the game to a due pass, a single
// reply or its end. Where the engine picks squares at random, the answers are checked against a
// set of squares or replayed on the rules core instead.
struct GtpTranscript {
  const char* name;
  std::string input;
  std::string out;
};

// The input is given as a whole, so a command cannot depend on an earlier answer; the tests with
// random moves sort out the output afterwards.
EngineRun run_gtp(const std::string& input) { return run_program({VESK_BINARY, "--gtp"}, input); }

// Standard output carries the answers and nothing else; standard error stays silent.
void expect_gtp_transcripts(const std::vector<GtpTranscript>& cases) {
  for (const GtpTranscript& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineRun run = run_gtp(c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
  }
}

// Stands for the answers to a setup list: eight accepted plays are repeat(kOk, 8). Zero times
// gives an empty string.
std::string repeat(const std::string& text, int times) {
  std::string repeated;
  for (int k = 0; k < times; ++k) repeated += text;
  return repeated;
}

// Success without a result: the blank after the equals sign stays, and an empty line closes the
// answer.
const std::string kOk = "= \n\n";

// A showboard answer: rows 1 to 8 from the top, then the status line.
std::string board(const std::vector<std::string>& rows, const std::string& status) {
  // The first line holds only the equals sign and a blank, so the column letters begin a line of
  // their own.
  std::string text = "= \n  a b c d e f g h\n";
  for (std::size_t row = 0; row < rows.size(); ++row) {
    text += std::to_string(row + 1) + " " + rows[row] + "\n";
  }
  return text + status + "\n\n";
}

const std::string kStartBoard =
    board({". . . . . . . .", ". . . . . . . .", ". . . . . . . .", ". . . O X . . .",
           ". . . X O . . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . ."},
          "Black 2, White 2, black to move");

// The shortest game: Black wipes White out in nine moves.
const std::string kShortestGame =
    "play b d3\nplay w c3\nplay b b3\nplay w d2\nplay b e1\nplay w d6\nplay b d7\nplay w e3\n"
    "play b f4\n";
// The nine moves leave 13 discs, all black. The game ends with 51 squares empty because White has
// no disc left to move from.
const std::string kShortestGameEnd =
    board({". . . . X . . .", ". . . X . . . .", ". X X X X . . .", ". . . X X X . .",
           ". . . X X . . .", ". . . X . . . .", ". . . X . . . .", ". . . . . . . ."},
          "Black 13, White 0, game over");

// Eight moves after which Black has no square and must pass; White then has e3 and f6.
const std::string kToBlackPass =
    "play b d3\nplay w c3\nplay b b3\nplay w b2\nplay b f5\nplay w a3\nplay b a1\nplay w c1\n";
// Kept apart from the full board because an explicit pass leaves these rows as they are and
// changes only the status line.
const std::vector<std::string> kBlackPassRows = {
    "X . O . . . . .", ". O . . . . . .", "O O X X . . . .", ". . . X X . . .",
    ". . . X X X . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . ."};
// Needs kBlackPassRows constructed first; initialisation follows the order of definition within a
// file.
const std::string kBlackPassBoard = board(kBlackPassRows, "Black 8, White 4, black must pass");
// White's e3 turns c3 and d3, so White goes from 4 to 4 + 1 + 2 = 7 and Black from 8 to 6. The
// turn is Black's again.
const std::string kAfterWhiteE3 =
    board({"X . O . . . . .", ". O . . . . . .", "O O O O O . . .", ". . . X X . . .",
           ". . . X X X . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . ."},
          "Black 6, White 7, black to move");

// Five moves after which White's only square is c6.
const std::string kToSingleWhiteSquare = "play b d3\nplay w c5\nplay b b6\nplay w f3\nplay b f5\n";

// The order counts, since list_commands is compared as one text. A command added to the engine has
// to be added here at the same place.
const std::string kCommandList =
    "protocol_version\nname\nversion\nknown_command\nlist_commands\nquit\nboardsize\nclear_board\n"
    "komi\nplay\ngenmove\nundo\nshowboard\nfinal_score\ntime_settings\ntime_left\nset_game\n"
    "list_games";

TEST(GtpTest, FramesAnswersAndPreparesLines) {
  // A line that is malformed or too long gets one failure without an id, even if it began with
  // one, and reading resumes at the next line. An id standing alone is still echoed, while 7a is
  // not an id and is taken for the command name. A last line without a newline is answered too.
  expect_gtp_transcripts({
      {"id echoed", "7 name\n", "=7 Vesk\n\n"},
      {"no id", "name\n", "= Vesk\n\n"},
      {"failure with and without id", "3 nonsense\nnonsense\n",
       "?3 unknown command\n\n? unknown command\n\n"},
      {"empty answer", "12 komi 0\n", "=12 \n\n"},
      {"comments and blank lines get no answer", "# setup\n\n   \nname # who\n", "= Vesk\n\n"},
      {"tabs separate, blanks and carriage returns end a line", "1\tname \t\r\n", "=1 Vesk\n\n"},
      // The rule of every protocol: another control byte makes the whole line malformed, so a
      // command never runs with a byte of it dropped.
      {"a control byte makes the line malformed", "2 ver\x01sion\r\nname # \x1b[2J\nname\n",
       "? control byte in line\n\n? control byte in line\n\n= Vesk\n\n"},
      {"id alone", "7\n", "?7 unknown command\n\n"},
      {"names are case-sensitive", "Name\n", "? unknown command\n\n"},
      {"an id must be all digits", "7a name\n", "? unknown command\n\n"},
      {"too many or too few arguments", "name now\nplay b\nknown_command\n",
       "? syntax error\n\n? syntax error\n\n? syntax error\n\n"},
      {"line too long", "name " + std::string(1100, 'x') + "\nname\n",
       "? line too long\n\n= Vesk\n\n"},
      {"quit answers and stops reading", "9 quit\nname\n", "=9 \n\n"},
      {"end of input without quit", "name", "= Vesk\n\n"},
      {"nothing in, nothing out", "", ""},
  });
}

TEST(GtpTest, AnswersEveryAdministrativeCommand) {
  // 18446744073709551624 is 2 to the 64th plus 8, so a parser that wrapped at 64 bits would read
  // it as 8 and accept it. The plus sign, inf and the hexadecimal form are syntax errors, while a
  // negative komi is accepted.
  expect_gtp_transcripts({
      {"protocol_version", "protocol_version\n", "= 2\n\n"},
      {"version", "version\n", "= 1.0.0\n\n"},
      {"known_command", "known_command genmove\nknown_command move\nknown_command Genmove\n",
       "= true\n\n= false\n\n= false\n\n"},
      {"list_commands", "list_commands\n", "= " + kCommandList + "\n\n"},
      // Numbers as every option and protocol reads them: plain decimal, none clamped into range.
      {"boardsize",
       "boardsize 8\nboardsize 19\nboardsize eight\nboardsize 18446744073709551624\nboardsize +8\n",
       kOk + "? unacceptable size\n\n? syntax error\n\n? unacceptable size\n\n? syntax error\n\n"},
      {"komi", "komi 6.5\nkomi -1\nkomi none\nkomi inf\nkomi 0x1p3\n",
       kOk + kOk + "? syntax error\n\n? syntax error\n\n? syntax error\n\n"},
      {"time_settings",
       "time_settings 300 0 0\ntime_settings 0 2 1\ntime_settings 0 0 0\ntime_settings 300 0 x\n",
       kOk + kOk + kOk + "? syntax error\n\n"},
      {"time_left",
       "time_left white 120 0\ntime_left black 2 1\ntime_left red 120 0\ntime_left b 1.5 0\n",
       kOk + kOk + "? syntax error\n\n? syntax error\n\n"},
      {"set_game", "set_game Othello\nset_game othello\nset_game Go\n",
       kOk + kOk + "? unsupported game\n\n"},
      {"list_games", "list_games\n", "= Othello\n\n"},
  });
}

TEST(GtpTest, PlayTakesLegalMovesOnlyAndChangesNothingOtherwise) {
  const std::string after_d3_c3 =
      board({". . . . . . . .", ". . . . . . . .", ". . O X . . . .", ". . . O X . . .",
             ". . . X O . . .", ". . . . . . . .", ". . . . . . . .", ". . . . . . . ."},
            "Black 3, White 3, black to move");
  // The refusals run in one process and end with showboard, so a change made by any of them would
  // appear on the board. In the last case c6 is refused as illegal, not as out of turn, which
  // shows that genmove had already played it and handed the turn to Black.
  expect_gtp_transcripts({
      {"start position", "showboard\n", kStartBoard},
      {"colours and vertices in any case", "play BLACK D3\nplay w c3\nshowboard\n",
       kOk + kOk + after_d3_c3},
      {"refusals",
       "play b d4\nplay b a1\nplay b pass\nplay w c3\nplay b i3\nplay b d9\nplay b d33\n"
       "play x d3\nshowboard\n",
       "? illegal move\n\n? illegal move\n\n? illegal move\n\n? black is to move\n\n"
       "? syntax error\n\n? syntax error\n\n? syntax error\n\n? syntax error\n\n" +
           kStartBoard},
      {"genmove out of turn", "genmove white\n", "? black is to move\n\n"},
      {"genmove plays the only square", kToSingleWhiteSquare + "genmove W\nplay b c6\n",
       repeat(kOk, 5) + "= c6\n\n? illegal move\n\n"},
  });
}

TEST(GtpTest, PassesAreExplicitOrImplied) {
  const std::string white_to_move = board(kBlackPassRows, "Black 8, White 4, white to move");
  // Eight setup plays come first, so nine empty answers mean that the next play was accepted as
  // well. In the refused white pass the board still says that Black must pass: the implied pass is
  // not kept when the move after it fails.
  expect_gtp_transcripts({
      {"showboard when a pass is due", kToBlackPass + "showboard\n",
       repeat(kOk, 8) + kBlackPassBoard},
      {"explicit pass", kToBlackPass + "play b pass\nshowboard\n", repeat(kOk, 9) + white_to_move},
      {"genmove answers the pass and plays it", kToBlackPass + "genmove b\nshowboard\n",
       repeat(kOk, 8) + "= pass\n\n" + white_to_move},
      {"implied pass before a move", kToBlackPass + "play w e3\nshowboard\n",
       repeat(kOk, 9) + kAfterWhiteE3},
      {"implied pass, then a white pass is illegal", kToBlackPass + "play w pass\nshowboard\n",
       repeat(kOk, 8) + "? illegal move\n\n" + kBlackPassBoard},
      {"a pass is no square", kToBlackPass + "play b e3\n", repeat(kOk, 8) + "? illegal move\n\n"},
  });
}

// The square is drawn at random, so only the answer's set and the undone board are fixed.
TEST(GtpTest, GenmoveImpliesThePassDue) {
  const EngineRun run = run_gtp(kToBlackPass + "genmove white\nundo\nshowboard\n");
  const std::string prefix = repeat(kOk, 8);
  ASSERT_EQ(run.out.substr(0, prefix.size()), prefix);
  // Either answer is six characters long, so one length cuts it out before its content is known.
  const std::string answer = run.out.substr(prefix.size(), std::string("= e3\n\n").size());
  EXPECT_TRUE(answer == "= e3\n\n" || answer == "= f6\n\n") << answer;
  // A single undo takes back White's move along with the pass it implied, so the board is once
  // more the one where Black must pass.
  EXPECT_EQ(run.out.substr(prefix.size() + answer.size()), kOk + kBlackPassBoard);
}

TEST(GtpTest, EndOfGameScoresAndTakesOnlyPasses) {
  // The winner's margin includes the empty squares: 13 to 0 with 51 empty gives 64, 8 to 4 with 52
  // empty gives 56, and 7 to 6 with 51 empty gives 52. A tie is plain 0 with the empty squares
  // left out, as at the start.
  expect_gtp_transcripts({
      {"game over", kShortestGame + "showboard\nfinal_score\n",
       repeat(kOk, 9) + kShortestGameEnd + "= B+64\n\n"},
      {"after the end",
       kShortestGame + "play w a1\ngenmove w\ngenmove b\nplay w pass\nplay b pass\nshowboard\n",
       repeat(kOk, 9) + "? illegal move\n\n= pass\n\n= pass\n\n" + kOk + kOk + kShortestGameEnd},
      {"score counts the empty squares for the side ahead",
       "final_score\n" + kToBlackPass + "final_score\nplay w e3\nfinal_score\n",
       "= 0\n\n" + repeat(kOk, 8) + "= B+56\n\n" + kOk + "= W+52\n\n"},
  });
}

TEST(GtpTest, UndoTakesBackOneMoveAtATime) {
  // Successful undos answer like plays, so eight setup moves, one move and one undo make ten empty
  // answers. After the refused a1, one undo already reaches the start, which it could not if the
  // refusal had been recorded.
  expect_gtp_transcripts({
      {"nothing to undo", "undo\n", "? cannot undo\n\n"},
      {"back to the start", "play b d3\nplay w c3\nundo\nundo\nundo\nshowboard\n",
       kOk + kOk + kOk + kOk + "? cannot undo\n\n" + kStartBoard},
      {"a move with its implied pass", kToBlackPass + "play w e3\nundo\nshowboard\n",
       repeat(kOk, 10) + kBlackPassBoard},
      {"an explicit pass", kToBlackPass + "play b pass\nundo\nshowboard\n",
       repeat(kOk, 10) + kBlackPassBoard},
      {"a refused move is not recorded", "play b d3\nplay w a1\nundo\nshowboard\n",
       kOk + "? illegal move\n\n" + kOk + kStartBoard},
      {"clear_board forgets the game", "play b d3\nclear_board\nundo\nshowboard\n",
       kOk + kOk + "? cannot undo\n\n" + kStartBoard},
  });
}

// Random play through whole games, one from each opening square (games started within the same
// second draw the same numbers): every answer is a legal move for the side asked, checked against
// the rules core, and the engine's score agrees with the referee's.
TEST(GtpTest, GenmovePlaysWholeLegalGames) {
  constexpr int kTurns = 2 * kSquareCount;  // more than a game can take, passes included
  for (const char* opening : {"d3", "c4", "f5", "e6"}) {
    SCOPED_TRACE(opening);
    // White and Black are asked in strict turn. A side without a square answers pass, which keeps
    // the colours in step, and the surplus requests after the end are answered with pass too.
    const EngineRun run = run_gtp("play b " + std::string(opening) + "\n" +
                                  repeat("genmove w\ngenmove b\n", kTurns / 2) + "final_score\n");
    ASSERT_EQ(run.exit_status, 0);
    const std::vector<std::string> answers = lines_starting(run.out, "=");
    // One answer for the opening play, one per genmove and one for the score. A failure starts
    // with a question mark and is left out of the list, so it makes this count wrong.
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(kTurns + 2));

    Othello referee = kStartPosition;
    ASSERT_EQ(play(&referee, parse_square(opening)), MoveResult::kPlayed);
    for (int turn = 1; turn <= kTurns; ++turn) {
      // Index 0 belongs to the opening play, so answer number turn is that of the same genmove.
      // Dropping two characters removes the equals sign and the blank.
      const std::string move = answers[static_cast<std::size_t>(turn)].substr(2);
      // Only passes may follow the end, and they are not given to the referee, whose final
      // position is needed for the score.
      if (referee.game_over) {
        EXPECT_EQ(move, "pass");
        continue;
      }
      const int square = move == "pass" ? kPass : parse_square(move.c_str());
      ASSERT_TRUE(move == "pass" || square >= 0) << move;
      // Checks legality: the referee follows the game move by move and refuses a wrong square, or
      // a pass while squares remain.
      ASSERT_NE(play(&referee, square), MoveResult::kRefused) << "turn " << turn << ": " << move;
    }
    // The score means something only for a finished game, so a game still running after kTurns
    // requests fails here.
    ASSERT_TRUE(referee.game_over);
    const int difference = final_disc_difference(referee);
    // The sign picks the winner's letter and the number is written without it: -12 becomes W+12,
    // and 0 stands alone.
    const std::string score = difference > 0   ? "B+" + std::to_string(difference)
                              : difference < 0 ? "W+" + std::to_string(-difference)
                                               : "0";
    EXPECT_EQ(answers.back(), "= " + score);
  }
}

}  // namespace
