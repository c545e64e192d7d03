// The random choice of a legal square: one draw per choice, and a seeded source followed exactly.
#include "move_choice.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "board_text.h"
#include "notation.h"
#include "rules.h"

namespace {

// The random choice maps one draw to the legal square of that ordinal, counted from a1 up.
TEST(RandomSquareTest, MapsEachDrawToItsSquareWithOneDraw) {
  const struct {
    U64 legal;
    unsigned drawn;
    const char* square;
  } cases[] = {
      {kStartLegal, 0, "d3"},     {kStartLegal, 1, "c4"},
      {kStartLegal, 2, "f5"},     {kStartLegal, 3, "e6"},
      {kStartLegal, 6, "f5"},     {kStartLegal, 4000000003u, "e6"},
      {squares({"h8"}), 9, "h8"}, {squares({"a1", "h8"}), 1, "h8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.square);
    int draws = 0;
    const int square = random_square(c.legal, [&] {
      ++draws;
      return c.drawn;
    });
    char text[kSquareTextLength + 1];
    write_square(square, text);
    EXPECT_STREQ(text, c.square);
    EXPECT_EQ(draws, 1);
  }
  int draws = 0;
  EXPECT_EQ(random_square(0, [&] { return static_cast<unsigned>(++draws); }), -1);
  EXPECT_EQ(draws, 0);
}

// A seeded generator handed to the choice gives the same squares as the same draws by hand.
TEST(RandomSquareTest, FollowsASeededSource) {
  std::mt19937 source(7), copy(7);
  Othello record = kStartPosition;
  while (!record.game_over) {
    if (must_pass(record)) {
      ASSERT_EQ(play(&record, kPass), MoveResult::kPlayed);
      continue;
    }
    const int square = random_square(record.legal, source);
    const unsigned ordinal = copy() % static_cast<unsigned>(std::popcount(record.legal));
    ASSERT_EQ(square, nth_square(record.legal, ordinal));
    ASSERT_NE(play(&record, square), MoveResult::kRefused);
  }
}

}  // namespace
