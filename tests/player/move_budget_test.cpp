// The share of the clock Vesk's search may take for a move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "player.h"
#include "search.h"

namespace {

TEST(MoveBudgetTest, TheClockIsSpreadOverTheGameAndNeverOverrun) {
  constexpr int kExact = 20;
  const auto budget = [](std::int64_t left_ms, int empties, int moves_to_go = 0,
                         std::int64_t increment_ms = 0) {
    Clock clock;
    clock.running = true;
    clock.left_ms = left_ms;
    clock.moves_to_go = moves_to_go;
    clock.increment_ms = increment_ms;
    return move_budget_ms(clock, empties, kExact);
  };
  EXPECT_EQ(move_budget_ms(Clock{}, 40, kExact), search::kNoBudget);
  // An overdrawn clock is a clock with no time left, not one without limit.
  EXPECT_EQ(budget(-1, 40), 0);
  EXPECT_EQ(budget(-1, 40, 1), 0);
  EXPECT_EQ(budget(kClockReserveMs, 40), 0);
  EXPECT_EQ(budget(0, 40), 0);
  // A time for this one move is all used, but for the reserve.
  EXPECT_EQ(budget(2000, 40, 1), 2000 - kClockReserveMs);
  // More in the midgame than in the opening; the solve gets most; an increment adds to each.
  EXPECT_LT(budget(2000, 50), budget(2000, 36));
  EXPECT_LT(budget(2000, 36), budget(2000, kExact));
  EXPECT_LT(budget(2000, 36), budget(2000, 36, 0, 100));
  // Over a grid of clocks and positions, no move plans past the clock, and none takes more than
  // half of it while later moves need time.
  for (const std::int64_t left : {-1000, 0, 10, 60, 100, 500, 2000, 60000}) {
    for (int empties = 1; empties <= 60; ++empties) {
      for (const int moves_to_go : {0, 1, 2, 40}) {
        for (const std::int64_t increment : {0, 20, 1000}) {
          const std::int64_t planned = budget(left, empties, moves_to_go, increment);
          SCOPED_TRACE(std::to_string(left) + " ms, " + std::to_string(empties) + " empties");
          EXPECT_GE(planned, 0);
          EXPECT_LE(planned, std::max<std::int64_t>(left - kClockReserveMs, 0));
          if (moves_to_go != 1 && empties > 2) {
            EXPECT_LE(planned, std::max<std::int64_t>(left - kClockReserveMs, 0) / 2);
          }
        }
      }
    }
  }
}

}  // namespace
