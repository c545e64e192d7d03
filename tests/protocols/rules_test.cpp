// The game record, legal-move generation and move application, through the engine's handlers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "Vesk.h"
#include "board_text.h"
#include "reference_rules.h"

namespace {

// A fresh engine per test whose trace lines land in a string.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stream owns a growing heap buffer and publishes its address and length through these two
    // members only on a flush or close, so neither is current right after the engine writes.
    trace_ = open_memstream(&trace_text_, &trace_size_);
    ASSERT_NE(trace_, nullptr);
    rules_ = new Vesk(trace_, trace_);
  }
  void TearDown() override {
    // The engine goes first because it was handed the stream. The buffer is freed last, since
    // closing the stream may still update it and leaves it to the caller to free.
    delete rules_;
    std::fclose(trace_);
    std::free(trace_text_);
  }
  std::string trace() {
    // The flush brings the text pointer and the size up to date. The result is a copy, so it stays
    // valid when later writes move the buffer, and it holds everything written since SetUp, not
    // just the latest call's lines.
    std::fflush(trace_);
    return std::string(trace_text_, trace_size_);
  }
  // Builds a record by hand. The legal set is stored as given and never computed from the discs,
  // so a case can pair a board with whichever squares it needs. Fields without a parameter,
  // game_over among them, start at zero.
  Othello position(U64 black, U64 white, int ply_count, U64 legal) {
    Othello record{};
    record.ply_count = ply_count;
    record.black = black;
    record.white = white;
    record.legal = legal;
    return record;
  }
  Othello start() {
    Othello record{};
    rules_->Init_Othello(&record);
    return record;
  }

  Vesk* rules_ = nullptr;
  std::FILE* trace_ = nullptr;
  char* trace_text_ = nullptr;
  std::size_t trace_size_ = 0;
};

TEST_F(RulesTest, InitOthelloLoadsTheStartPositionOverAnyRecord) {
  // Every field checked below first gets a value unlike the start position, so one that
  // Init_Othello failed to write would show.
  Othello record = position(0x1F, 0, 1, kPassMarker);
  record.game_over = true;
  record.playyer = 7;
  rules_->Init_Othello(&record);
  EXPECT_EQ(record.ply_count, 0);
  EXPECT_EQ(record.playyer, 0);
  EXPECT_FALSE(record.game_over);
  // Bits run from a1 as bit 0 along each row, so e4 is 3 * 8 + 4 = bit 28 and d5 is 4 * 8 + 3 =
  // bit 35.
  EXPECT_EQ(record.black, squares({"e4", "d5"}));
  EXPECT_EQ(record.white, squares({"d4", "e5"}));
  EXPECT_EQ(record.legal, squares({"d3", "c4", "f5", "e6"}));
}

TEST_F(RulesTest, CountBits) {
  EXPECT_EQ(Vesk::CountBits(0), 0u);
  // The pass marker has all 64 bits set. Its count is therefore 64, which is what lets ordinals 0
  // to 63 stand for a pass in MakeMove.
  EXPECT_EQ(Vesk::CountBits(kPassMarker), 64u);
  EXPECT_EQ(Vesk::CountBits(kStartLegal), 4u);
  EXPECT_EQ(Vesk::CountBits(kStartBlack), 2u);
  // The top bit alone is h8, the case that a signed shift or a 63-bit loop would get wrong.
  EXPECT_EQ(Vesk::CountBits(0x8000000000000000), 1u);
}

TEST_F(RulesTest, AccessorsFollowTheSideToMove) {
  Othello record = position(0x11, 0x22, 0, 0);
  EXPECT_EQ(rules_->Get_Player_Board(&record), 0x11u);
  EXPECT_EQ(rules_->Get_Opponent_Board(&record), 0x22u);
  // Only ply_count changes here, which shows that it alone picks the side: 0 makes Black the
  // player, 1 makes White.
  record.ply_count = 1;
  EXPECT_EQ(rules_->Get_Player_Board(&record), 0x22u);
  EXPECT_EQ(rules_->Get_Opponent_Board(&record), 0x11u);
  // With ply_count at 1 the current board is White's, so this write must land in white and leave
  // black alone.
  rules_->SetCurrentBoard(&record, 0x40);
  EXPECT_EQ(record.white, 0x40u);
  EXPECT_EQ(record.black, 0x11u);
  rules_->SetOpponentBoard(&record, 0x80);
  EXPECT_EQ(record.black, 0x80u);
  EXPECT_EQ(record.white, 0x40u);
}

TEST_F(RulesTest, SideSwitchSetsColorFromTheNewSide) {
  Othello record = start();
  // ply_count toggles between 0 and 1 and does not keep counting: the second switch brings it back
  // to 0. The color is engine state outside the record, and equals the new ply_count plus one.
  rules_->SwitchSide(&record);
  EXPECT_EQ(record.ply_count, 1);
  EXPECT_EQ(rules_->GetColor(), 2);
  rules_->SwitchSide(&record);
  EXPECT_EQ(record.ply_count, 0);
  EXPECT_EQ(rules_->GetColor(), 1);
}

struct LegalCase {
  const char* name;
  U64 black;
  U64 white;
  int ply_count;
  // Zero means that no square is legal. CheckMove reports that as an empty set and not as the pass
  // marker, even when the other side could move.
  U64 expected;
};

// The wrap rows put discs where a plain shift would cross the board's edge. In "toward a, first
// step", a4 is bit 24 and h3 is bit 23, so shifting down by one would reach h3 and then offer g3,
// bit 22, although the squares are not neighbours. The "later step" rows do the same one step on:
// from b3 over a3, the next bit down is h2.
TEST_F(RulesTest, CheckMoveFindsExactlyTheLegalSquares) {
  // clang-format off
  const LegalCase cases[] = {
      {"start, Black", kStartBlack, kStartWhite, 0, squares({"d3", "c4", "f5", "e6"})},
      {"start, White", kStartBlack, kStartWhite, 1, squares({"e3", "f4", "c5", "d6"})},
      {"after d3", squares({"d3", "d4", "d5", "e4"}), squares({"e5"}), 1, squares({"c3", "e3", "c5"})},
      {"run to row 1", squares({"d3"}), squares({"d2", "d1"}), 0, 0},
      {"run to column h", squares({"e1"}), squares({"f1", "g1", "h1"}), 0, 0},
      {"own disc ends the line", squares({"a1", "c1"}), squares({"b1"}), 0, 0},
      {"two directions, one square", squares({"a1", "c3"}), squares({"b1", "b2", "b3", "c2"}), 0, squares({"c1", "a3"})},
      {"empty board", 0, 0, 0, 0},
      {"no opponent disc", squares({"d4", "e5"}), 0, 0, 0},
      // Each row would yield one square across the a/h edge without its wrap mask.
      {"toward a, later step", squares({"b3"}), squares({"a3"}), 0, 0},
      {"toward a, first step", squares({"a4"}), squares({"h3"}), 0, 0},
      {"toward h, later step", squares({"g3"}), squares({"h3"}), 0, 0},
      {"toward h, first step", squares({"h3"}), squares({"a4"}), 0, 0},
      {"toward a1, later step", squares({"b4"}), squares({"a3"}), 0, 0},
      {"toward a1, first step", squares({"a4"}), squares({"h2"}), 0, 0},
      {"toward h1, later step", squares({"g4"}), squares({"h3"}), 0, 0},
      {"toward h1, first step", squares({"h4"}), squares({"a4"}), 0, 0},
      {"toward a8, later step", squares({"b4"}), squares({"a5"}), 0, 0},
      {"toward a8, first step", squares({"a4"}), squares({"h4"}), 0, 0},
      {"toward h8, later step", squares({"g4"}), squares({"h5"}), 0, 0},
      {"toward h8, first step", squares({"h4"}), squares({"a6"}), 0, 0},
  };
  // clang-format on
  for (const LegalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The legal set starts as the pass marker, so the rows that expect zero pass only if CheckMove
    // really overwrites it.
    Othello record = position(c.black, c.white, c.ply_count, kPassMarker);
    rules_->CheckMove(&record);
    EXPECT_EQ(record.legal, c.expected);
    EXPECT_EQ(record.black, c.black);
    EXPECT_EQ(record.white, c.white);
  }
}

// The fields after the ordinal are the state expected once the move is made. The legal set is then
// that of the side now to move, or the pass marker, or zero when the game has ended.
struct MoveCase {
  const char* name;
  Othello before;
  // An index among the legal squares counted from a1, not a square number: at the start 0 is d3, 1
  // is c4, 2 is f5 and 3 is e6.
  int ordinal;
  U64 black;
  U64 white;
  int ply_count;
  U64 legal;
  bool game_over;
};

// For "start d3", ordinal 0 sets bit 19 and flips d4, bit 27, against d5. Black then holds bits
// 19, 27, 28 and 35, which is 0x0000000818080000, White keeps only e5, and White's replies are c3,
// e3 and c5, which is 0x0000000400140000.
TEST_F(RulesTest, MakeMoveFlipsBracketedRunsAndSettlesTheTurn) {
  // Black's c1 flips b1 and leaves White only d1. White has no second disc to bracket with, while
  // Black can still take d1 from e1, so the turn goes to White with the pass marker set.
  const Othello d3_d4_c4 = position(squares({"a1"}), squares({"b1", "d1"}), 0, squares({"c1"}));
  // clang-format off
  const MoveCase cases[] = {
      {"start d3", start(), 0, 0x0000000818080000, 0x0000001000000000, 1, 0x0000000400140000, false},
      {"start c4", start(), 1, 0x000000081C000000, 0x0000001000000000, 1, 0x0000000400140000, false},
      {"start f5", start(), 2, 0x0000003810000000, 0x0000000008000000, 1, 0x0000280020000000, false},
      {"start e6", start(), 3, 0x0000101810000000, 0x0000000008000000, 1, 0x0000280020000000, false},
      // c1 closes b1 against a1 and c2 against c3; d1..h1 runs into the edge, d2 into empty e3.
      {"two directions, edge and empty ends",
       position(0x0000000000040001, 0x0000000000000CFA, 0, squares({"c1"})), 0,
       0x0000000000040407, 0x00000000000008F8, 1, squares({"b2", "b3", "b4"}), false},
      {"forced pass", d3_d4_c4, 0, squares({"a1", "b1", "c1"}), squares({"d1"}), 1, kPassMarker, false},
      {"pass gives the turn back",
       position(squares({"a1", "b1", "c1"}), squares({"d1"}), 1, kPassMarker), 0,
       squares({"a1", "b1", "c1"}), squares({"d1"}), 0, squares({"e1"}), false},
      {"any ordinal below 64 passes",
       position(squares({"a1", "b1", "c1"}), squares({"d1"}), 1, kPassMarker), 63,
       squares({"a1", "b1", "c1"}), squares({"d1"}), 0, squares({"e1"}), false},
      {"last disc taken ends the game",
       position(squares({"a1", "b1", "c1"}), squares({"d1"}), 0, squares({"e1"})), 0,
       0x000000000000001F, 0, 1, 0, true},
      {"game ends with both colours on the board",
       position(0x0000000000010000, 0x00000000000001FE, 0, squares({"a1"})), 0,
       0x0000000000010101, 0x00000000000000FE, 1, 0, true},
      {"nineteen discs flip at once",
       position(0x8801000081000049, 0x00482A1C761C2A00, 0, squares({"d4"})), 0,
       0x88492A1CFF1C2A49, 0, 1, 0, true},
  };
  // clang-format on
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Othello record = c.before;
    rules_->MakeMove(&record, c.ordinal);
    EXPECT_EQ(record.black, c.black);
    EXPECT_EQ(record.white, c.white);
    EXPECT_EQ(record.ply_count, c.ply_count);
    EXPECT_EQ(record.legal, c.legal);
    EXPECT_EQ(record.game_over, c.game_over);
    // The color follows the side to move after passes and finished games too, because ply_count
    // switches even when the move ends the game.
    EXPECT_EQ(rules_->GetColor(), c.ply_count + 1);
  }
  // Accepted moves and passes trace nothing. One check after the loop covers all cases, since the
  // stream keeps everything written.
  EXPECT_EQ(trace(), "");
}

struct RefusalCase {
  const char* name;
  Othello before;
  int ordinal;
  const char* trace;
};

// The valid ordinals run from 0 to the bit count of the legal set less one: 0 to 3 at the start, 0
// to 63 under the pass marker. A finished game has an empty set, so even 0 is refused.
TEST_F(RulesTest, MakeMoveRefusesOrdinalsOutOfRangeAndChangesNothing) {
  Othello finished = position(0x000000000000001F, 0, 1, 0);
  finished.game_over = true;
  const Othello passing = position(squares({"a1", "b1", "c1"}), squares({"d1"}), 1, kPassMarker);
  const RefusalCase cases[] = {
      {"equal to the count", start(), 4, "ERROR : 4, 1\n"},
      {"negative", start(), -1, "ERROR : -1, 1\n"},
      {"64 under the pass marker", passing, 64, "ERROR : 64, 1\n"},
      {"after the end, 0", finished, 0, "ERROR : 0, 1\n"},
      {"after the end, 5", finished, 5, "ERROR : 5, 1\n"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Othello record = c.before;
    // The color lives in the engine and carries over from case to case, so it is compared with its
    // value just before the call, not with one derived from the record.
    const int color = rules_->GetColor();
    // The trace accumulates over the cases, so the length before the call marks where this case's
    // own text begins.
    const std::size_t trace_before = trace().size();
    rules_->MakeMove(&record, c.ordinal);
    EXPECT_EQ(trace().substr(trace_before), c.trace);
    EXPECT_EQ(record.black, c.before.black);
    EXPECT_EQ(record.white, c.before.white);
    EXPECT_EQ(record.legal, c.before.legal);
    EXPECT_EQ(record.ply_count, c.before.ply_count);
    EXPECT_EQ(record.game_over, c.before.game_over);
    EXPECT_EQ(rules_->GetColor(), color);
  }
}

TEST_F(RulesTest, MoveBitboardCountsLegalSquaresFromA1) {
  const Othello opening = start();
  EXPECT_EQ(rules_->MoveBitboard(&opening, 0), squares({"d3"}));
  EXPECT_EQ(rules_->MoveBitboard(&opening, 1), squares({"c4"}));
  EXPECT_EQ(rules_->MoveBitboard(&opening, 2), squares({"f5"}));
  EXPECT_EQ(rules_->MoveBitboard(&opening, 3), squares({"e6"}));
  // An ordinal outside the legal set yields an empty bitboard, so a caller can tell it from a
  // square, which has exactly one bit.
  EXPECT_EQ(rules_->MoveBitboard(&opening, 4), 0u);
  EXPECT_EQ(rules_->MoveBitboard(&opening, -1), 0u);
  const Othello passing = position(1, 2, 0, kPassMarker);
  // A pass has no square to pick out, so the whole marker comes back whichever valid ordinal is
  // asked for.
  for (int ordinal : {0, 17, 63}) EXPECT_EQ(rules_->MoveBitboard(&passing, ordinal), kPassMarker);
}

TEST_F(RulesTest, GenAllMoveNamesTheOnlyLegalSquareOrAPass) {
  struct Case {
    U64 legal;
    const char* square;
    const char* trace;
  };
  const Case cases[] = {
      {squares({"a1"}), "a1", "move a1\n"},
      {squares({"h1"}), "h1", "move h1\n"},
      {squares({"a8"}), "a8", "move a8\n"},
      {squares({"h8"}), "h8", "move h8\n"},
      {squares({"d3"}), "d3", "move d3\n"},
      {kPassMarker, "-", ""},
      {0, "-", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.square);
    const Othello record = position(kStartBlack, kStartWhite, 0, c.legal);
    const std::size_t trace_before = trace().size();
    // Room for a two-character square and its terminator. The buffer is filled with x so that the
    // terminator must come from GenAllMove, also after the single "-".
    char square[3] = {'x', 'x', 'x'};
    rules_->GenAllMove(&record, square);
    EXPECT_STREQ(square, c.square);
    EXPECT_EQ(trace().substr(trace_before), c.trace);
  }
}

// Random games played through MakeMove, every position compared with the square-walking rules.
TEST_F(RulesTest, RandomGamesAgreeWithTheReferenceRules) {
  // The fixed seed makes the same games come up in each run, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (int game = 0; game < 300; ++game) {
    Othello record = start();
    while (!record.game_over) {
      // Both boards are copied before the move, because MakeMove changes the discs and the side
      // these accessors go by.
      const U64 player = rules_->Get_Player_Board(&record);
      const U64 opponent = rules_->Get_Opponent_Board(&record);
      if (record.legal == kPassMarker) {
        // The marker claims two things: the player has no square and the opponent has one. If
        // neither had one, the game would be over and the loop would have ended.
        ASSERT_EQ(reference::legal_squares(player, opponent), 0u);
        ASSERT_NE(reference::legal_squares(opponent, player), 0u);
        rules_->MakeMove(&record, 0);
        continue;
      }
      ASSERT_EQ(record.legal, reference::legal_squares(player, opponent));
      // The count is the divisor, so this relies on the legal set being nonzero whenever the game
      // goes on without a pass.
      const int ordinal = static_cast<int>(random() % Vesk::CountBits(record.legal));
      const U64 the_move = rules_->MoveBitboard(&record, ordinal);
      // The bit's position is the square number that the reference takes. Counting trailing zeros
      // is undefined for zero, so the ordinal must have been in range.
      const U64 flipped = reference::flips(player, opponent, __builtin_ctzll(the_move));
      // Saved now because MakeMove switches ply_count, and the boards must afterwards be matched
      // to the side that moved.
      const int mover = record.ply_count;
      rules_->MakeMove(&record, ordinal);
      const U64 mover_discs = mover ? record.white : record.black;
      const U64 other_discs = mover ? record.black : record.white;
      // The mover gains the new disc and the flipped ones, and the other side loses exactly the
      // flipped ones.
      ASSERT_EQ(mover_discs, player | the_move | flipped);
      ASSERT_EQ(other_discs, opponent & ~flipped);
      ASSERT_EQ(record.black & record.white, 0u);
    }
    // The game may end only when neither side has a square, so the reference is asked for both
    // colours.
    EXPECT_EQ(reference::legal_squares(record.black, record.white), 0u);
    EXPECT_EQ(reference::legal_squares(record.white, record.black), 0u);
  }
}

// The core's own verdicts: what was played, what was refused, and what comes next.
TEST_F(RulesTest, PlayReportsEachOutcomeAndRefusesWithoutChange) {
  Othello finished = position(0x000000000000001F, 0, 1, 0);
  finished.game_over = true;
  const Othello passing = position(squares({"a1", "b1", "c1"}), squares({"d1"}), 1, kPassMarker);
  const Othello one_left =
      position(squares({"a1", "b1", "c1"}), squares({"d1"}), 0, squares({"e1"}));
  const Othello to_pass = position(squares({"a1"}), squares({"b1", "d1"}), 0, squares({"c1"}));
  // play takes square numbers, row times 8 plus column from a1, where MakeMove takes ordinals: d3
  // is 2 * 8 + 3 = 19.
  const int c1 = 2, d3 = 19, e1 = 4, e4 = 28, c4 = 26;
  const struct {
    const char* name;
    Othello before;
    int move;
    MoveResult result;
  } cases[] = {
      {"a legal square", start(), d3, MoveResult::kPlayed},
      {"a pass where one is due", passing, kPass, MoveResult::kPlayed},
      {"the other side is left without a square", to_pass, c1, MoveResult::kForcedPass},
      {"the last square", one_left, e1, MoveResult::kGameOver},
      {"an empty square that is not legal", start(), 0, MoveResult::kRefused},
      {"an occupied square", start(), e4, MoveResult::kRefused},
      {"a pass while a square is legal", start(), kPass, MoveResult::kRefused},
      {"a square while a pass is due", passing, c4, MoveResult::kRefused},
      {"a move after the end", finished, kPass, MoveResult::kRefused},
      {"off the board", start(), kSquareCount, MoveResult::kRefused},
      {"below the board", start(), -2, MoveResult::kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Othello record = c.before;
    EXPECT_EQ(play(&record, c.move), c.result);
    if (c.result == MoveResult::kRefused) {
      // Comparing the whole record also catches a change in fields that no other check here names.
      EXPECT_EQ(std::memcmp(&record, &c.before, sizeof record), 0);
    } else {
      // Each accepted move hands over the turn, even one that forces a pass or ends the game. The
      // side left without a square is to move and must pass explicitly.
      EXPECT_EQ(record.ply_count, 1 - c.before.ply_count);
      EXPECT_EQ(must_pass(record), c.result == MoveResult::kForcedPass);
      EXPECT_EQ(record.game_over, c.result == MoveResult::kGameOver);
    }
  }
}

// Perft, the referee and the tests build engines freely: none of that may touch the game record
// or the generator the command loop relies on.
TEST(VeskTest, BuildingAnEngineTouchesNothingOutsideIt) {
  // o points to the game record that exists outside any engine; the copy is held against it after
  // the engine has come and gone.
  const Othello before = *o;
  std::srand(99);
  // The first number after seeding with 99. Seeding again below rewinds the generator, so the same
  // number must come next unless building or destroying the engine drew from it or reseeded it.
  const int expected = std::rand();
  std::srand(99);
  { const Vesk engine(nullptr, nullptr); }
  EXPECT_EQ(std::rand(), expected);
  EXPECT_EQ(std::memcmp(o, &before, sizeof before), 0);
}

}  // namespace
