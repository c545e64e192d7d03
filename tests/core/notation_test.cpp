// The notation every protocol, the runner and the tools read and write through: whole words only,
// so that near misses are neither a colour, nor a pass, nor a square.
#include "notation.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "ggf.h"

namespace {

// Runs the text readers and writers over tables of cases and compares their results exactly. Where
// a reader hands its result out through a pointer, the variable starts at a known value, so a
// refusal shows both in the return value and in the value left alone. Squares count row by row
// from a1 = 0 to h8 = 63, so d3 is 2 * 8 + 3 = 19. The tests that play moves begin from
// kStartPosition and check the board or the place in the text where play stopped.
TEST(NotationTest, ReadsSquaresWholeInTheCaseAsked) {
  struct Case {
    const char* text;
    int lower_case;  // the square read with Letters::kLowerCase, or -1
    int any_case;    // with Letters::kAnyCase
  };
  const Case cases[] = {
      {"a1", 0, 0},   {"h8", 63, 63},  {"d3", 19, 19},  {"D3", -1, 19}, {"d33", -1, -1},
      {"d", -1, -1},  {"", -1, -1},    {"i1", -1, -1},  {"a0", -1, -1}, {"a9", -1, -1},
      {"3d", -1, -1}, {" d3", -1, -1}, {"d3 ", -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_square(c.text), c.lower_case);
    EXPECT_EQ(parse_square(c.text, Letters::kAnyCase), c.any_case);
  }
}

TEST(NotationTest, ReadsAMoveOrAPassWordWholeAndNothingNear) {
  // Must differ from kPass and from 0 to 63, since the check below takes a row with this value as
  // one to be refused.
  constexpr int kNone = -99;
  struct Case {
    const char* text;
    const char* pass_word;
    int move;  // kNone when the text is no move
  };
  const Case cases[] = {
      {"pass", kPassWord, kPass},       {"PASS", kPassWord, kPass},
      {"Pass", kPassWord, kPass},       {"passed", kPassWord, kNone},
      {"pas", kPassWord, kNone},        {"pass ", kPassWord, kNone},
      {"PA", kGgfPassWord, kPass},      {"pa", kGgfPassWord, kPass},
      {"PAS", kGgfPassWord, kNone},     {"-", kNumberedPassWord, kPass},
      {"--", kNumberedPassWord, kNone}, {"-d3", kNumberedPassWord, kNone},
      {"F5", kGgfPassWord, 37},         {"f5", kPassWord, 37},
      {"f5x", kPassWord, kNone},        {"resign", kPassWord, kNone},
      {"", kPassWord, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " with " + c.pass_word);
    int move = kNone;
    EXPECT_EQ(parse_move(c.text, c.pass_word, &move), c.move != kNone);
    EXPECT_EQ(move, c.move);
  }
  int move = kNone;
  // The table reads "F5" with the default, which takes both cases; asked for lower case, the same
  // text is refused.
  EXPECT_FALSE(parse_move("F5", kGgfPassWord, &move, Letters::kLowerCase));
}

TEST(NotationTest, ReadsColoursWholeAndNothingNear) {
  constexpr int kNone = -1;
  const struct {
    const char* text;
    int side;
  } cases[] = {
      {"b", kBlackSide}, {"B", kBlackSide},     {"black", kBlackSide}, {"BLACK", kBlackSide},
      {"w", kWhiteSide}, {"White", kWhiteSide}, {"bx", kNone},         {"blac", kNone},
      {"blacks", kNone}, {"whitey", kNone},     {"wh", kNone},         {"", kNone},
      {"x", kNone},      {"o", kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    int side = kNone;
    EXPECT_EQ(parse_colour(c.text, &side), c.side != kNone);
    EXPECT_EQ(side, c.side);
  }
}

TEST(NotationTest, WritesMovesAndMoveListsWithEachFormatsPassWord) {
  EXPECT_EQ(move_text(19, kPassWord), "d3");
  EXPECT_EQ(move_text(kPass, kPassWord), "pass");
  EXPECT_EQ(move_text(kPass, kGgfPassWord), "PA");
  // With no pass word given, a list writes a pass as "-". Here 37 is f5 (4 * 8 + 5) and 43 is d6
  // (5 * 8 + 3).
  EXPECT_EQ(move_list_text({37, 43, kPass, 0}), "f5 d6 - a1");
  EXPECT_EQ(move_list_text({37, kPass}, kGgfPassWord), "f5 PA");
  EXPECT_EQ(move_list_text({}), "");
}

TEST(NotationTest, PlaysAMoveListWithTheForcedPassesItLeavesOut) {
  // After the first eight moves Black has no square and must pass: the ninth move is White's.
  Othello position = kStartPosition;
  EXPECT_EQ(play_move_list(&position, "e6f6g6g7d3h6h8F8 d6"), nullptr);
  EXPECT_NE(position.white & square_bit(parse_square("d6")), 0u);
  // Nine moves and the pass filled in make ten turns, so Black is to move again; the field then
  // holds 0, not 10.
  EXPECT_EQ(position.ply_count, 0);
  position = kStartPosition;
  const char* text = "f5 d6 c3 z9";
  // The result points at the first move that cannot be played, past the space before it: f5, d6
  // and c3 start at 0, 3 and 6, z9 at 9.
  EXPECT_EQ(play_move_list(&position, text), text + 9);
  position = kStartPosition;
  const char* illegal = "f5f5";
  // The second f5 reads well but its square is taken, so an illegal move is reported in the same
  // way as an unreadable one.
  EXPECT_EQ(play_move_list(&position, illegal), illegal + 2);
}

TEST(NotationTest, DrawsTheBoardGridWithTheGapAsked) {
  Othello position = kStartPosition;
  play(&position, 19);  // d3
  const std::string rows =
      "1 . . . . . . . .\n"
      "2 . . . . . . . .\n"
      "3 . . . X . . . .\n"
      "4 . . . X X . . .\n"
      "5 . . . X O . . .\n"
      "6 . . . . . . . .\n"
      "7 . . . . . . . .\n"
      "8 . . . . . . . .\n";
  EXPECT_EQ(board_grid(position), "  a b c d e f g h\n" + rows);
  std::string wide;
  for (std::size_t at = 0; at < rows.size(); at = rows.find('\n', at) + 1) {
    // Keeps the row digit, widens the gap to two spaces and copies the rest with its newline. In
    // the first row the newline is at 17, so 17 - 0 - 1 = 16 characters are taken from column 2.
    wide += rows.substr(at, 1) + "  " + rows.substr(at + 2, rows.find('\n', at) - at - 1);
  }
  EXPECT_EQ(board_grid(position, "  "), "   a b c d e f g h\n" + wide);
}

TEST(NotationTest, WritesTheBoardAsGgfDoes) {
  Othello position = kStartPosition;
  EXPECT_EQ(ggf_board(position),
            "8 ---------------------------O*------*O--------------------------- *");
  play(&position, parse_square("f5"));
  // f5 is character 37 of the squares; it turns e5 at 36, which gives three discs in a row from d5
  // at 35. The last character is the side to move, now White.
  EXPECT_EQ(ggf_board(position),
            "8 ---------------------------O*------***-------------------------- O");
}

TEST(NotationTest, SplitsWordsAtRunsOfSpacesAndCountsTheSurplus) {
  char line[] = "  12  genmove   black  extra ";
  char* words[3];
  // Four words meet room for three: the count includes "extra", so a caller can tell a surplus
  // from an exact fit.
  EXPECT_EQ(split_words(line, words, 3), 4);
  EXPECT_STREQ(words[0], "12");
  EXPECT_STREQ(words[1], "genmove");
  EXPECT_STREQ(words[2], "black");
}

TEST(ReadIntTest, ReadsLikePercentDWithoutOverflow) {
  struct Case {
    const char* text;
    bool read;
    int value;
  };
  // Reading stops at the first character that is no digit, a leading zero does not mean octal, and
  // a number one past either end of int is refused rather than wrapped.
  const Case cases[] = {
      {"300", true, 300},        {"12.5", true, 12},
      {" -5", true, -5},         {"+7x", true, 7},
      {"014", true, 14},         {"2147483647", true, 2147483647},
      {"abc", false, 0},         {"", false, 0},
      {"-", false, 0},           {"2147483648", false, 0},
      {"-2147483649", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = 0;
    EXPECT_EQ(read_int(c.text, &value), c.read);
    EXPECT_EQ(value, c.value);
  }
}

TEST(WriteIntTest, WritesEveryWidthAndTheLowestInt) {
  const struct {
    int value;
    const char* text;
  } cases[] = {{0, "0"},
               {9, "9"},
               {10, "10"},
               {99, "99"},
               {100, "100"},
               {-1, "-1"},
               {-10, "-10"},
               {2147483647, "2147483647"},
               {INT_MIN, "-2147483648"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char text[kMaxIntDigits + 1] = {};
    // The text is taken by the returned length, not by a terminator. INT_MIN is the hard case:
    // 2147483648 does not fit an int, so negating it first would overflow.
    const int length = write_int(c.value, text);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(length)), c.text);
  }
}

}  // namespace
