// The GGF game reader of the notation layer: boards, moves with their notes, passes given or left
// out, clocks. What it refuses is shown through `vesk --nboard` in nboard_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation.h"
#include "rules.h"

namespace {

// Reads GGF text and compares the outcome with the same moves played directly through the rules.
// after_moves builds the expected position from a plain move list, and expect_same_position
// compares it with the start or end position the reader stored in GgfGame. The whole-game tests
// also look at the recorded moves, notes, clocks and leftover properties, and at record_move,
// which adds to a game already read. The last test feeds single moves and clocks to their own
// parsers, with outputs preset so that a refusal can be seen to change nothing.
Othello after_moves(const char* moves) {
  Othello position = kStartPosition;
  EXPECT_EQ(play_move_list(&position, moves), nullptr) << moves;
  return position;
}

// Compares field by field with EXPECT, so one call reports each field that differs and the test
// goes on.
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
      "  (;GM[Othello]PC[GUI]PB[a \\] b]TI[15:00//2:00]BO[8 -------- -------- -------- ---O*--- "
      "---*O--- -------- -------- -------- *]\n B[f5/1.5/0.25] W[D6//3]B[c3/-2];)  ";
  GgfGame game;
  std::string error;
  ASSERT_TRUE(read_ggf_game(text, &game, &error)) << error;
  expect_same_position(game.start, kStartPosition);
  expect_same_position(game.end, after_moves("f5d6c3"));
  ASSERT_EQ(game.moves.size(), 3u);
  // The notes after the square are the evaluation and then the seconds, each of which may be
  // missing: "D6//3" has an empty evaluation and 3 seconds, "c3/-2" an evaluation and no seconds.
  // A missing note is nullopt, which keeps it apart from a real 0.
  EXPECT_EQ(game.moves[0].move, parse_square("f5"));
  EXPECT_EQ(game.moves[1].side, kWhiteSide);
  EXPECT_EQ(game.moves[0].eval, 1.5);
  EXPECT_EQ(game.moves[0].seconds, 0.25);
  EXPECT_EQ(game.moves[1].eval, std::nullopt);
  EXPECT_EQ(game.moves[1].seconds, 3.0);
  EXPECT_EQ(game.moves[2].eval, -2.0);
  EXPECT_EQ(game.moves[2].seconds, std::nullopt);
  // Fifteen minutes for each colour; the extension has no counterpart in a clock here.
  for (const TimeControl& control : game.time_controls) {
    EXPECT_EQ(control.kind, TimeControl::Kind::kBank);
    EXPECT_EQ(control.base, std::chrono::minutes(15));
    EXPECT_EQ(control.increment, Micros{0});
  }
  // Only properties without a field of their own stay here, in the order of the text; TI, BO and
  // the moves are not repeated. The escaped bracket in PB comes back without its backslash.
  const std::vector<std::pair<std::string, std::string>> properties = {
      {"GM", "Othello"}, {"PC", "GUI"}, {"PB", "a ] b"}};
  EXPECT_EQ(game.properties, properties);
}

TEST(GgfTest, RecordsPassesGivenOrLeftOut) {
  // Black must pass after these moves; White then plays e3.
  const std::string before = "(;B[d3]W[c3]B[b3]W[b2]B[f5]W[a3]B[a1]W[c1]";
  Othello expected = after_moves("d3c3b3b2f5a3a1c1");
  // play_move_list fills in a pass only when a later move needs it, so after the eighth move
  // Black's pass is still to be played. The cases below rest on this.
  ASSERT_TRUE(must_pass(expected));
  play(&expected, kPass);
  play(&expected, parse_square("e3"));
  // The pass is given plainly, given in lower case with notes, and left out; the three texts must
  // lead to the same record.
  for (const char* pass : {"B[PA]", "B[pa/0/1]", ""}) {
    SCOPED_TRACE(pass);
    GgfGame game;
    std::string error;
    ASSERT_TRUE(read_ggf_game(before + pass + "W[e3];)", &game, &error)) << error;
    expect_same_position(game.end, expected);
    // Eight moves, the pass at index 8 and e3 at index 9. A pass left out of the text is recorded
    // too, so the count does not depend on how the game was written.
    ASSERT_EQ(game.moves.size(), 10u);
    EXPECT_EQ(game.moves[8].move, kPass);
    EXPECT_EQ(game.moves[8].side, kBlackSide);
    EXPECT_EQ(game.moves[9].side, kWhiteSide);
  }
  // record_move refuses and keeps the game as it was.
  GgfGame game;
  std::string error;
  ASSERT_TRUE(read_ggf_game(before + ";)", &game, &error)) << error;
  const GgfGame kept = game;
  // Three moves that cannot follow: Black has no legal square, White may not pass while e3 is
  // open, and a8 has no disc beside it to turn. A pass filled in on the way to a refused move must
  // not stay in the record.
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
  // Where read is false the last column is a filler and is not compared. A sign, a bare fraction
  // and empty notes are accepted, while an exponent, a word or a third note is not.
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
                                                 {"f5/-", false, 0}}) {
    SCOPED_TRACE(c.text);
    GgfMove move{kPass, kWhiteSide, 1.0, 1.0};
    EXPECT_EQ(parse_ggf_move(c.text, &move), c.read);
    EXPECT_EQ(move.move, c.read ? c.move : kPass);
    // The text of a move names no colour, so the parser leaves the side it was handed.
    EXPECT_EQ(move.side, kWhiteSide);
  }

  struct ClockCase {
    const char* text;
    bool read;
    GgfClock clock;
  };
  // The parts are main time, increment and extension, in seconds: "5:00,L//30" gives 5 * 60 = 300,
  // no increment and 30, with the mark after the comma skipped. A fraction is taken in plain
  // seconds but not before a colon.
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
    // No good text yields a negative time, so -1 shows both that a refusal wrote nothing and that
    // the empty text really wrote three zeros.
    GgfClock clock{-1, -1, -1};
    EXPECT_EQ(parse_ggf_clock(c.text, &clock), c.read);
    const GgfClock expected = c.read ? c.clock : GgfClock{-1, -1, -1};
    EXPECT_EQ(clock.main_seconds, expected.main_seconds);
    EXPECT_EQ(clock.increment_seconds, expected.increment_seconds);
    EXPECT_EQ(clock.extension_seconds, expected.extension_seconds);
  }
}

}  // namespace
