// The GGF reader and writer of the core: boards, moves with their notes, passes given or left out,
// clocks, results, and what it refuses. How `vesk --nboard` reports a refusal is in
// nboard_test.cpp; the runner's records are in record_test.cpp.
#include "ggf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation.h"
#include "rules.h"

namespace {

// The result is returned even when a move is refused: EXPECT_EQ records the failure and goes on,
// since the ASSERT macros need a function that returns void. The caller's comparison then runs on
// whatever position was reached.
Othello after_moves(const char* moves) {
  Othello position = kStartPosition;
  EXPECT_EQ(play_move_list(&position, moves), nullptr) << moves;
  return position;
}

// Compares field by field so that a failure names the field that differs. `legal` and `game_over`
// are compared along with the discs, so a position with the right discs but a wrong move set or a
// missed ending still fails.
void expect_same_position(const Othello& a, const Othello& b) {
  EXPECT_EQ(a.black, b.black);
  EXPECT_EQ(a.white, b.white);
  EXPECT_EQ(a.legal, b.legal);
  EXPECT_EQ(a.ply_count, b.ply_count);
  EXPECT_EQ(a.game_over, b.game_over);
}

TEST(GgfTest, ReadsTheBoardTheMovesWithTheirNotesAndTheClock) {
  // The start board row by row, as some servers write it, and a value escaped.
  const std::string text =
      "(;GM[Othello]PC[GUI]PB[a \\] b]TI[15:00//2:00]BO[8 -------- -------- -------- ---O*--- "
      "---*O--- -------- -------- -------- *]  B[f5/1.5/0.25] W[D6//3]B[c3/-2];)";
  // Parsing has three things to cope with here besides the moves: the escaped bracket in PB, the
  // spaces between board rows, and the two spaces between the BO property and the first move. The
  // `*` that ends the board value puts Black on move.
  GgfGame game;
  std::string error;
  ASSERT_TRUE(read_ggf_game(text, &game, &error)) << error;
  expect_same_position(game.start, kStartPosition);
  // The second move is written `D6` in the record, so this also shows that the case of a square's
  // letter makes no difference.
  expect_same_position(game.end, after_moves("f5d6c3"));
  ASSERT_EQ(game.moves.size(), 3u);
  EXPECT_EQ(game.moves[0].move, parse_square("f5"));
  EXPECT_EQ(game.moves[1].side, kWhiteSide);
  // A move's value is square, evaluation, seconds, divided by slashes. `f5/1.5/0.25` fills all
  // three, `D6//3` has an empty evaluation and `c3/-2` stops before the time. A note left out
  // reads as nullopt rather than 0, so it stays distinct from a real zero. The numbers used are
  // exact in binary, which is why plain equality works.
  EXPECT_EQ(game.moves[0].eval, 1.5);
  EXPECT_EQ(game.moves[0].seconds, 0.25);
  EXPECT_EQ(game.moves[1].eval, std::nullopt);
  EXPECT_EQ(game.moves[1].seconds, 3.0);
  EXPECT_EQ(game.moves[2].eval, -2.0);
  EXPECT_EQ(game.moves[2].seconds, std::nullopt);
  // Fifteen minutes for each colour; the extension has no counterpart in a clock here.
  for (const TimeControl& control : game.time_controls) {
    // One TI value sets the clock of both colours, so the loop expects the same control twice.
    EXPECT_EQ(control.kind, TimeControl::Kind::kBank);
    EXPECT_EQ(control.base, std::chrono::minutes(15));
    EXPECT_EQ(control.increment, Micros{0});
  }
  // Properties keep their order and their text: TI stays `15:00//2:00` although it was also turned
  // into time controls, while the escape in PB is already undone. The board and the moves are not
  // among them, because they go into `start` and `moves`.
  const std::vector<std::pair<std::string, std::string>> properties = {
      {"GM", "Othello"}, {"PC", "GUI"}, {"PB", "a ] b"}, {"TI", "15:00//2:00"}};
  EXPECT_EQ(game.properties, properties);
}

TEST(GgfTest, RecordsPassesGivenOrLeftOut) {
  // Black must pass after these moves; White then plays e3.
  const std::string before = "(;B[d3]W[c3]B[b3]W[b2]B[f5]W[a3]B[a1]W[c1]";
  // Eight plies are played here, so the pass becomes the ninth and e3 the tenth; the indices 8 and
  // 9 checked below follow from that.
  Othello expected = after_moves("d3c3b3b2f5a3a1c1");
  ASSERT_TRUE(must_pass(expected));
  play(&expected, kPass);
  play(&expected, parse_square("e3"));
  // The empty string is the left-out pass. The reader must then add the pass itself, so all three
  // spellings give the same ten moves and the same end position.
  for (const char* pass : {"B[PA]", "B[pa/0/1]", ""}) {
    SCOPED_TRACE(pass);
    GgfGame game;
    std::string error;
    ASSERT_TRUE(read_ggf_game(before + pass + "W[e3];)", &game, &error, GgfPasses::kMayBeLeftOut))
        << error;
    expect_same_position(game.end, expected);
    ASSERT_EQ(game.moves.size(), 10u);
    EXPECT_EQ(game.moves[8].move, kPass);
    EXPECT_EQ(game.moves[8].side, kBlackSide);
    EXPECT_EQ(game.moves[9].side, kWhiteSide);
  }
  // Unless the reader is told that passes may be left out, every pass must be written.
  GgfGame game;
  std::string error;
  // The argument for passes is omitted, so the strict default applies. Black is on move with a
  // forced pass, which makes White's e3 the ninth move and illegal; the error counts moves from 1,
  // unlike the indices into `moves`.
  EXPECT_FALSE(read_ggf_game(before + "W[e3];)", &game, &error));
  EXPECT_EQ(error, "move 9 (W[e3]) is not legal");
  // record_move refuses and keeps the game as it was.
  ASSERT_TRUE(read_ggf_game(before + ";)", &game, &error)) << error;
  const GgfGame kept = game;
  // Black is on move and may do nothing but pass. A square for Black is therefore refused, and so
  // are a pass and a8 for White, who is out of turn.
  for (const GgfMove& move :
       {GgfMove{parse_square("e3"), kBlackSide, {}, {}}, GgfMove{kPass, kWhiteSide, {}, {}},
        GgfMove{parse_square("a8"), kWhiteSide, {}, {}}}) {
    EXPECT_FALSE(record_move(&game, move));
    EXPECT_EQ(game.moves.size(), kept.moves.size());
    expect_same_position(game.end, kept.end);
  }
}

TEST(GgfTest, ReadsMovesAndClocksAndRefusesAnythingElse) {
  struct MoveCase {
    const char* text;
    bool read;
    int move;
  };
  // Squares count from a1 = 0 along the rows, so f5 is 4 * 8 + 5 = 37. Legality plays no part at
  // this level: a1 is read though no game could open with it. A plus sign is taken in the
  // evaluation (`a1/+3/`) but refused in the time (`f5//+1`), and a time above 86400 seconds is
  // refused too.
  for (const MoveCase& c : std::vector<MoveCase>{{"f5", true, 37},
                                                 {"F5/", true, 37},
                                                 {"PA", true, kPass},
                                                 {"pa//.5", true, kPass},
                                                 {"a1/+3/", true, 0},
                                                 {"", false, 0},
                                                 {"f9", false, 0},
                                                 {"f5x", false, 0},
                                                 {"f5/x", false, 0},
                                                 {"f5/1e3", false, 0},
                                                 {"f5/nan", false, 0},
                                                 {"f5/1/2/3", false, 0},
                                                 {"f5/1..2", false, 0},
                                                 {"f5/-", false, 0},
                                                 {"f5//-1", false, 0},
                                                 {"f5//+1", false, 0},
                                                 {"f5//86400.5", false, 0},
                                                 {"f5// 1", false, 0}}) {
    SCOPED_TRACE(c.text);
    // Filled beforehand so that a refused text can be seen to leave the move as it was. The side
    // must survive a successful read as well, because the text inside the brackets doesn't say who
    // moved.
    GgfMove move{kPass, kWhiteSide, 1.0, 1.0};
    EXPECT_EQ(parse_ggf_move(c.text, &move), c.read);
    EXPECT_EQ(move.move, c.read ? c.move : kPass);
    EXPECT_EQ(move.side, kWhiteSide);
  }

  struct ClockCase {
    const char* text;
    bool read;
    GgfClock clock;
  };
  // The fields are main time, increment and extension in seconds. With colons the main time is
  // built up from its parts, 15:00 giving 15 * 60 = 900; without them it is plain seconds and may
  // have a fraction, which `1.5:00` may not. What follows a comma is dropped, so `5:00,L//30`
  // gives 300, 0 and 30. Empty text is a valid clock of zeros.
  for (const ClockCase& c : std::vector<ClockCase>{{"15:00", true, {900, 0, 0}},
                                                   {"1:00:00", true, {3600, 0, 0}},
                                                   {"5:00,L//30", true, {300, 0, 30}},
                                                   {"12.5/1/", true, {12.5, 1, 0}},
                                                   {"", true, {0, 0, 0}},
                                                   {"15:", false, {}},
                                                   {"15:xx", false, {}},
                                                   {"1.5:00", false, {}},
                                                   {"1:2:3:4", false, {}},
                                                   {"-5", false, {}},
                                                   {"1/2/3/4", false, {}}}) {
    SCOPED_TRACE(c.text);
    // No accepted text gives a negative value, so -1 left in each field proves that a refused text
    // wrote nothing.
    GgfClock clock{-1, -1, -1};
    EXPECT_EQ(parse_ggf_clock(c.text, &clock), c.read);
    const GgfClock expected = c.read ? c.clock : GgfClock{-1, -1, -1};
    EXPECT_EQ(clock.main_seconds, expected.main_seconds);
    EXPECT_EQ(clock.increment_seconds, expected.increment_seconds);
    EXPECT_EQ(clock.extension_seconds, expected.extension_seconds);
  }
}

TEST(GgfTest, RefusesAnythingElseWithTheReason) {
  // The board text begins with the size and a space, which `substr(2)` cuts off below so that a
  // tab can take the place of that space.
  const std::string start = ggf_board(kStartPosition);
  struct Case {
    std::string text;
    std::string error;
  };
  // Each row has a single defect, and the exact message is compared. `(;)` is refused at its end
  // because one semicolon can't serve both the opening and the closing. A bad evaluation makes a
  // move unreadable, while a bad time has its own message. White's pass in the last row is illegal
  // because White still has squares to play.
  const Case cases[] = {
      // Nothing may stand around a record, and only spaces between its properties.
      {" (;GM[Othello];)", "not a game record: it does not start with '(;'"},
      {"(;GM[Othello];)\r", "not a game record: it does not end with ';)'"},
      {"(;)", "not a game record: it does not end with ';)'"},
      {"(;GM[Othello]\nB[d3];)", "malformed property"},
      {"(;GM[Othello]\tB[d3];)", "malformed property"},
      {"(;gm[Othello];)", "malformed property"},
      {"(;GM [Othello];)", "malformed property"},
      {"(;GM[Othello;)", "malformed property"},
      {"(;GM[Go];)", "not an Othello game: GM[Go]"},
      {"(;BO[8\t" + start.substr(2) + "];)", "bad board '8\t" + start.substr(2) + "'"},
      {"(;B[d3]BO[" + start + "];)", "the board comes after a move"},
      {"(;TB[10+-1];)", "bad time control '10+-1'"},
      {"(;B[d3]W[c9];)", "move 2 (W[c9]) is unreadable"},
      {"(;B[d3/x];)", "move 1 (B[d3/x]) is unreadable"},
      {"(;B[d3/1/2/3];)", "move 1 (B[d3/1/2/3]) is unreadable"},
      {"(;B[d3//soon];)", "move 1 (B[d3//soon]) has a bad time"},
      {"(;B[d3//-1];)", "move 1 (B[d3//-1]) has a bad time"},
      {"(;B[d4];)", "move 1 (B[d4]) is not legal"},
      {"(;W[d3];)", "move 1 (W[d3]) is not legal"},
      {"(;B[d3]W[PA];)", "move 2 (W[PA]) is not legal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GgfGame game;
    // This entry stands for an earlier game in the same object: after a refusal it must still be
    // there, with nothing added from the part of the text that was read before the error.
    game.properties = {{"kept", ""}};
    std::string error;
    EXPECT_FALSE(read_ggf_game(c.text, &game, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(game.properties.size(), 1u);
  }
}

// What the reader takes, the writer writes in one form, which reads back to the same game.
TEST(GgfTest, WritesGamesAndMovesTheWayItReadsThem) {
  // The board is written without row breaks: 27 + 2 + 6 + 2 + 27 = 64 squares. Its closing `O`
  // puts White on move, so the first move is W and a reader that assumed Black would refuse it.
  const std::string text = "(;GM[othello] PB[x \\\\ y\\]]TB[10+0.5]TW[1:00//]BO[8 " +
                           std::string(27, '-') + "O*------*O" + std::string(27, '-') +
                           " O]W[E3/2.5]B[f3//0.25]W[f4/-1/1.5];)";
  GgfGame game;
  std::string error;
  ASSERT_TRUE(read_ggf_game(text, &game, &error)) << error;
  EXPECT_EQ(game.start.ply_count, kWhiteSide);
  TimeControl minute;
  ASSERT_TRUE(parse_time_control("60+0", &minute));
  // TW is `1:00//`, one minute with no increment, and so equals the control written `60+0`.
  EXPECT_EQ(game.time_controls[kWhiteSide], minute);
  const std::string written = write_ggf_game(game);
  // The writer drops the spaces between properties, puts squares in lower case, and gives
  // evaluations two decimals and times three. An empty evaluation before a time keeps its slash,
  // as in `f3//0.250`. The clock properties are written back as they were given, not rebuilt from
  // the time controls.
  EXPECT_EQ(written, "(;GM[othello]PB[x \\\\ y\\]]TB[10+0.5]TW[1:00//]BO[8 " +
                         std::string(27, '-') + "O*------*O" + std::string(27, '-') +
                         " O]W[e3/2.50]B[f3//0.250]W[f4/-1.00/1.500];)");
  GgfGame again;
  ASSERT_TRUE(read_ggf_game(written, &again, &error)) << error;
  EXPECT_EQ(again.properties, game.properties);
  expect_same_position(again.start, game.start);
  expect_same_position(again.end, game.end);
  ASSERT_EQ(again.moves.size(), game.moves.size());
  for (std::size_t k = 0; k < game.moves.size(); ++k) {
    EXPECT_EQ(again.moves[k].move, game.moves[k].move);
    EXPECT_EQ(again.moves[k].side, game.moves[k].side);
    // Exact equality holds because these evaluations and times fit in the two and three decimals
    // written; a finer value would come back rounded.
    EXPECT_EQ(again.moves[k].eval, game.moves[k].eval);
    EXPECT_EQ(again.moves[k].seconds, game.moves[k].seconds);
  }

  // A clock for each colour, as the writer gives them.
  TimeControl fixed;
  ASSERT_TRUE(parse_move_time("2", &fixed));
  using Properties = std::vector<GgfProperty>;
  const TimeControl none[2] = {};
  const TimeControl same[2] = {fixed, fixed};
  const TimeControl black_only[2] = {fixed, {}};
  // No clocks give no property, equal clocks share one TI, and unequal ones give TB and TW. In the
  // last case the side without a clock still gets its property, with an empty value.
  EXPECT_EQ(ggf_clock_properties(none), Properties{});
  EXPECT_EQ(ggf_clock_properties(same), (Properties{{"TI", "2/move"}}));
  EXPECT_EQ(ggf_clock_properties(black_only), (Properties{{"TB", "2/move"}, {"TW", ""}}));
}

TEST(GgfTest, ReadsAndWritesResults) {
  using Ending = GgfResult::Ending;
  struct Case {
    const char* text;
    bool read;
    GgfResult result;
    const char* written;
  };
  // The difference must be a whole number of at most 64, the squares on the board, so `+12.000` is
  // read but `+12.5` and `+65.000` are not. A resignation needs a loser, which is why `0.000:r` is
  // refused while the scored `0.000:s` is fine.
  for (const Case& c : std::vector<Case>{{"+12.000", true, {12, Ending::kOnTheBoard}, "+12.000"},
                                         {"-4", true, {-4, Ending::kOnTheBoard}, "-4.000"},
                                         {"0.000", true, {0, Ending::kOnTheBoard}, "0.000"},
                                         {"+64.000:r", true, {64, Ending::kResigned}, "+64.000:r"},
                                         {"-64.000:t", true, {-64, Ending::kOnTime}, "-64.000:t"},
                                         {"-6.000:s", true, {-6, Ending::kScored}, "-6.000:s"},
                                         {"0.000:s", true, {0, Ending::kScored}, "0.000:s"},
                                         {"0.000:r", false, {}, ""},
                                         {"+12.5", false, {}, ""},
                                         {"+65.000", false, {}, ""},
                                         {"1e1", false, {}, ""},
                                         {" 12", false, {}, ""},
                                         {"nan", false, {}, ""},
                                         {"?", false, {}, ""},
                                         {"+12.000:x", false, {}, ""}}) {
    SCOPED_TRACE(c.text);
    // No row yields 7 on time, so finding this value afterwards shows that a refused text left the
    // result alone.
    GgfResult result{7, Ending::kOnTime};
    EXPECT_EQ(parse_ggf_result(c.text, &result), c.read);
    const GgfResult expected = c.read ? c.result : GgfResult{7, Ending::kOnTime};
    EXPECT_EQ(result.difference, expected.difference);
    EXPECT_EQ(result.ending, expected.ending);
    if (c.read) {
      EXPECT_EQ(ggf_result_text(result), c.written);
    }
  }
}

}  // namespace
