// The referee's clocks: engines are told their time, and lose on time past the margin, on engines
// whose answer times are given by the test; move times go to the record.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "clocks.h"
#include "ggf.h"
#include "player.h"
#include "record.h"
#include "referee.h"
#include "rules.h"
#include "search.h"
#include "time_control.h"

namespace {

using std::chrono::milliseconds;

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

}  // namespace
