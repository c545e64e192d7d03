// Clocks: time controls as text, the arithmetic of a game clock, the referee's losses on time on
// engines whose answer times are given by the test, and the share of the clock Vesk's search may
// take.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "ggf.h"
#include "player.h"
#include "record.h"
#include "referee.h"
#include "rules.h"
#include "search.h"
#include "time_control.h"

namespace {

using std::chrono::milliseconds;

TimeControl bank(Micros base, Micros increment, int moves = 0) {
  return {TimeControl::Kind::kBank, base, increment, moves};
}

TimeControl per_move(Micros time) { return {TimeControl::Kind::kPerMove, time, Micros{0}, 0}; }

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

// An engine inside the test: it plays the lowest legal square, and each answer takes the time the
// test gives it, as if measured. It keeps what it was told about the clocks.
class TimedEngine : public Engine {
 public:
  explicit TimedEngine(std::vector<Micros> answer_times) : answer_times_(std::move(answer_times)) {}

  bool start(std::string*) override { return true; }
  bool running() const override { return true; }
  bool name(std::string* name, Failure*) override {
    *name = "timed";
    return true;
  }
  bool new_game(Failure*) override {
    position_ = kStartPosition;
    return true;
  }
  bool play(int, int move, Failure*) override {
    ::play(&position_, move);
    return true;
  }
  bool genmove(int, int* move, Failure* failure) override {
    failure->sent = "genmove";
    const Micros time = answer_times_[std::min(moves_, answer_times_.size() - 1)];
    ++moves_;
    if (time > limit_) {
      failure->problem = "no answer";
      failure->past_limit = true;
      return false;
    }
    answer_time_ = time;
    *move = std::countr_zero(legal_squares(position_));
    return true;
  }
  bool game_over(const std::string&, Failure*) override { return true; }
  bool clocks(const ClockReading (&clocks)[2], Failure*) override {
    told_.push_back(clocks[position_.ply_count & 1].left);
    return true;
  }
  void limit_next_answer(Micros limit) override { limit_ = limit; }
  Micros answer_time() const override { return answer_time_; }
  void quit() override {}
  void stop() override {}
  long commands() const override { return 0; }
  void set_game(long) override {}
  std::string likely_cause() const override { return ""; }

  // Its own clock, as told before each of its moves.
  const std::vector<Micros>& told() const { return told_; }

 private:
  std::vector<Micros> answer_times_;
  std::size_t moves_ = 0;
  Othello position_ = kStartPosition;
  Micros limit_{0};
  Micros answer_time_{0};
  std::vector<Micros> told_;
};

GameOutcome play_timed_game(TimedEngine* black, TimedEngine* white, const TimeControl& control,
                            Micros margin) {
  const Seat seats[2] = {{black, 0, "A", "black", "black", control},
                         {white, 1, "B", "white", "white", control}};
  GameSetup setup;
  setup.number = 1;
  setup.time_margin = margin;
  const std::atomic<bool> stop{false};
  return play_game(setup, seats, stop, MoveObserver());
}

TEST(RefereeClockTest, EnginesAreToldTheirClockAndLoseOnTimePastTheMargin) {
  const TimeControl control = bank(milliseconds(1000), milliseconds(100));
  const Micros margin = milliseconds(50);
  struct Case {
    const char* name;
    std::vector<Micros> black_times;
    int lost_at;  // Black's move that loses on time (counted from 0), or -1
    const char* problem;
  };
  const Case cases[] = {
      // Each move takes 300 ms and brings 100: after 5 moves the sixth has 100 ms, the increment,
      // so that past 150 ms (with the margin) it loses, and at 150 exactly it does not.
      {"an answer past the margin",
       {milliseconds(300), milliseconds(300), milliseconds(300), milliseconds(300),
        milliseconds(300), Micros{150001}},
       5,
       "lost on time: no answer within its 0.100 s and the margin of 0.050 s"},
      {"an answer at the margin",
       {milliseconds(300), milliseconds(300), milliseconds(300), milliseconds(300),
        milliseconds(300), milliseconds(150), Micros{0}},
       -1,
       ""},
      {"a clock that never runs low", {milliseconds(100)}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TimedEngine black(c.black_times);
    TimedEngine white({Micros{0}});
    const GameOutcome outcome = play_timed_game(&black, &white, control, margin);
    // Told before each move: what was left, plus the increment.
    Micros expected = milliseconds(1000);
    for (std::size_t k = 0; k < black.told().size(); ++k) {
      expected += milliseconds(100);
      EXPECT_EQ(black.told()[k], std::max(expected, Micros{0})) << k;
      expected -= c.black_times[std::min(k, c.black_times.size() - 1)];
    }
    if (c.lost_at < 0) {
      EXPECT_EQ(outcome.record.forfeit_side, -1) << outcome.record.reason;
      EXPECT_TRUE(outcome.position.game_over);
      continue;
    }
    EXPECT_EQ(black.told().size(), static_cast<std::size_t>(c.lost_at) + 1);
    EXPECT_EQ(outcome.record.forfeit_side, 0);
    EXPECT_TRUE(outcome.record.time_loss);
    EXPECT_EQ(outcome.record.reason,
              std::string("engine A (black): sent 'genmove', received nothing: ") + c.problem);
  }
}

TEST(RefereeClockTest, ALegalAnswerPastTheClockLosesOnTimeAndMoveTimesAreRecorded) {
  // Every answer is let through (the limit is ignored), as when it comes just as the wait ends.
  class LateEngine : public TimedEngine {
   public:
    using TimedEngine::TimedEngine;
    void limit_next_answer(Micros) override { TimedEngine::limit_next_answer(Micros::max()); }
  };
  LateEngine black({milliseconds(500), milliseconds(700)});
  LateEngine white({Micros{1234}});
  const GameOutcome outcome =
      play_timed_game(&black, &white, bank(milliseconds(1000), Micros{0}), milliseconds(50));
  EXPECT_EQ(outcome.record.forfeit_side, 0);
  EXPECT_TRUE(outcome.record.time_loss);
  EXPECT_EQ(outcome.record.reason,
            "engine A (black): sent 'genmove', received nothing: lost on time: it took 0.700 s "
            "with 0.500 s on its clock and a margin of 0.050 s");
  // Black's first move and White's reply, with their times in whole milliseconds; the late
  // answer is not played.
  EXPECT_EQ(outcome.record.moves.size(), 2u);
  const std::string line = format_ggf(outcome.record);
  EXPECT_NE(line.find("RE[-64.000:t]TI[1+0]"), std::string::npos) << line;
  EXPECT_NE(line.find("//0.500]W["), std::string::npos) << line;
  EXPECT_NE(line.find("//0.001];)"), std::string::npos) << line;
}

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
