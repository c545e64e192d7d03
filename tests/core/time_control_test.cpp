// Time controls as text, read and written back and refused with the reason, and the arithmetic of
// a game clock.
#include "time_control.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "clocks.h"
#include "ggf.h"

namespace {

using std::chrono::milliseconds;

TEST(TimeControlTest, ControlsAreReadAndWrittenBackAndBadOnesRefused) {
  struct Case {
    const char* given;
    TimeControl control;
    const char* text;
  };
  const Case good[] = {
      {"10+0.1", bank(milliseconds(10000), milliseconds(100)), "10+0.1"},
      {"60", bank(milliseconds(60000), Micros{0}), "60+0"},
      {"40/60+0.5", bank(milliseconds(60000), milliseconds(500), 40), "40/60+0.5"},
      {"1/.25", bank(milliseconds(250), Micros{0}, 1), "1/0.25+0"},
      {"0+0.02", bank(Micros{0}, milliseconds(20)), "0+0.02"},
      {"86400+0.000001", bank(kMaxControlTime, Micros{1}), "86400+0.000001"},
  };
  for (const Case& c : good) {
    SCOPED_TRACE(c.given);
    TimeControl control;
    ASSERT_TRUE(parse_bank_control(c.given, &control));
    EXPECT_EQ(control, c.control);
    EXPECT_EQ(time_control_text(control), c.text);
    TimeControl read;
    ASSERT_TRUE(parse_time_control(c.text, &read));
    EXPECT_EQ(read, control);
  }
  for (const char* bad :
       {"", "+1", "10+", "-1+0", "10+-1", "0+0", "0", "86400.001", "1e3", "inf", "nan", "10 +1",
        "0/10", "65/10", "x/10", "10+0.1+2", "1+2/3", "2/move", "10s"}) {
    TimeControl control;
    EXPECT_FALSE(parse_bank_control(bad, &control)) << bad;
  }

  TimeControl fixed;
  ASSERT_TRUE(parse_move_time("2.5", &fixed));
  EXPECT_EQ(fixed, per_move(milliseconds(2500)));
  EXPECT_EQ(time_control_text(fixed), "2.5/move");
  TimeControl read;
  ASSERT_TRUE(parse_time_control("2.5/move", &read));
  EXPECT_EQ(read, fixed);
  for (const char* bad : {"0", "-2", "2+1", "86401", ""}) {
    EXPECT_FALSE(parse_move_time(bad, &fixed)) << bad;
  }
  EXPECT_EQ(time_control_text(TimeControl{}), "");
  ASSERT_TRUE(parse_time_control("", &read));
  EXPECT_EQ(read, TimeControl{});

  // TI as GGF servers and GUIs write it, read in ggf.h: main time, increment, extension (left out).
  const Case server[] = {
      {"15:00//2:00", bank(milliseconds(900000), Micros{0}), "900+0"},
      {"1:00:00", bank(milliseconds(3600000), Micros{0}), "3600+0"},
      {"12.5/1/", bank(milliseconds(12500), milliseconds(1000)), "12.5+1"},
      {"0", TimeControl{}, ""},
  };
  for (const Case& c : server) {
    SCOPED_TRACE(c.given);
    EXPECT_FALSE(parse_time_control(c.given, &read));
    ASSERT_TRUE(parse_ggf_time_control(c.given, &read));
    EXPECT_EQ(read, c.control);
    EXPECT_EQ(time_control_text(read), c.text);
  }
  for (const Case& c : good) {
    ASSERT_TRUE(parse_ggf_time_control(c.text, &read)) << c.text;
    EXPECT_EQ(time_control_text(read), c.text);
  }
  for (const char* bad : {"15:xx", "10+x", "x/move", "25:00:00:00", "90000", "10+-1", "0/move"}) {
    EXPECT_FALSE(parse_ggf_time_control(bad, &read)) << bad;
  }
}

TEST(GameClockTest, ClocksCountAsTheControlsSay) {
  // One move: the time the side is given for it (after begin_move), the own moves that time must
  // last, the time it takes and whether that loses on time.
  struct Move {
    int left_ms;
    int moves_to_go;
    int used_ms;
    bool lost = false;
  };
  struct Case {
    const char* name;
    TimeControl control;
    int margin_ms;
    std::vector<Move> moves;
  };
  const Case cases[] = {
      // The increment comes before each move, the first one included.
      {"base and increment",
       bank(milliseconds(1000), milliseconds(100)),
       0,
       {{1100, 0, 300}, {900, 0, 900}, {100, 0, 50}, {150, 0, 0}}},
      {"increment alone", bank(Micros{0}, milliseconds(500)), 0, {{500, 0, 400}, {600, 0, 0}}},
      // The base comes again after every 2 own moves; what is left carries over.
      {"periods",
       bank(milliseconds(1000), Micros{0}, 2),
       0,
       {{1000, 2, 400}, {600, 1, 500}, {1100, 2, 100}, {1000, 1, 1000}, {1000, 2, 0}}},
      // Each move has its own time; none carries over.
      {"a time per move",
       per_move(milliseconds(200)),
       0,
       {{200, 1, 200}, {200, 1, 10}, {200, 1, 0}}},
      {"a loss just past the margin",
       bank(milliseconds(1000), Micros{0}),
       100,
       {{1000, 0, 600}, {400, 0, 501, true}}},
      {"none at the margin",
       bank(milliseconds(1000), Micros{0}),
       100,
       {{1000, 0, 600}, {400, 0, 500}, {0, 0, 0}}},
      {"a fixed time overrun",
       per_move(milliseconds(200)),
       50,
       {{200, 1, 250}, {200, 1, 251, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameClock clock(c.control);
    Micros used{0};
    for (std::size_t k = 0; k < c.moves.size(); ++k) {
      SCOPED_TRACE(k);
      const Move& move = c.moves[k];
      clock.begin_move();
      const ClockReading reading = clock.reading();
      EXPECT_TRUE(reading.running);
      EXPECT_EQ(reading.left, milliseconds(move.left_ms));
      EXPECT_EQ(reading.moves_to_go, move.moves_to_go);
      used += milliseconds(move.used_ms);
      EXPECT_EQ(clock.end_move(milliseconds(move.used_ms), milliseconds(c.margin_ms)), !move.lost);
      EXPECT_EQ(clock.used(), used);
    }
  }
  // All a clock gives: the base, twice again after 2 and 4 moves, and an increment per move.
  GameClock clock(bank(milliseconds(1000), milliseconds(10), 2));
  for (int move = 0; move < 5; ++move) {
    clock.begin_move();
    clock.end_move(Micros{0}, Micros{0});
  }
  EXPECT_EQ(clock.given(), milliseconds(3 * 1000 + 5 * 10));
}

}  // namespace
