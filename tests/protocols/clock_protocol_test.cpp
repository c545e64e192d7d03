// The clock each protocol hands the search, through the real executable. The move shows it
// without timing anything: a clock with no time left gets exactly the floor's plies, no clock the
// level's plies, and a clock of days the level's search and the depth its time leaves over (NBoard
// excepted: its depth is the most the GUI wants), and a position is chosen where the three moves
// differ. So taking an overdrawn clock for no clock, or reading the other side's clock, changes
// the move.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "engine_run.h"
#include "ggf.h"
#include "move_choice.h"
#include "notation.h"
#include "player.h"
#include "rules.h"

namespace {

constexpr int kLevel = 5;
static_assert(kFloorDepth < kLevel, "the floor searches fewer plies than the level");

// What a case's clock leaves the side to move.
enum class Time {
  kNone,     // no time left: the floor's plies
  kNoClock,  // the level's plies
  kDays,     // the level's plies and as many more as the level takes on a clock
};

constexpr Clock kNoTimeLeft{true, 0};
constexpr Clock kDays{true, 2'000'000'000};

// A midgame position, the moves that lead to it from the start, and the moves of kLevel with each
// Time, which all differ.
struct Fork {
  std::vector<int> moves;
  Othello position = kStartPosition;
  int floor_move = kPass;
  int level_move = kPass;
  int days_move = kPass;
};

Fork find_fork() {
  constexpr int kFewestEmpties = 30;
  constexpr int kMostEmpties = 44;
  std::mt19937 random(29);
  for (;;) {
    Fork fork;
    while (!fork.position.game_over &&
           kSquareCount - std::popcount(fork.position.black | fork.position.white) >
               kFewestEmpties) {
      const int empties = kSquareCount - std::popcount(fork.position.black | fork.position.white);
      if (empties <= kMostEmpties && !must_pass(fork.position)) {
        fork.floor_move = choose_move(fork.position, kLevel, kNoTimeLeft);
        fork.level_move = choose_move(fork.position, kLevel, Clock{});
        if (fork.floor_move != fork.level_move) {
          fork.days_move = choose_move(fork.position, kLevel, kDays);
          if (fork.days_move != fork.floor_move && fork.days_move != fork.level_move) return fork;
        }
      }
      const int move =
          must_pass(fork.position) ? kPass : random_square(fork.position.legal, random);
      play(&fork.position, move);
      fork.moves.push_back(move);
    }
  }
}

const Fork& fork() {
  static const Fork found = find_fork();
  return found;
}

int side_to_move() { return fork().position.ply_count & 1; }

// Each case's clock commands, with `S` standing for the side to move and `O` for the other, and
// what they leave the side.
struct ClockCase {
  const char* name;
  std::string before_reset;
  std::string before_genmove;
  Time time;
};

std::string with_sides(std::string text, const std::string& own, const std::string& other) {
  for (std::size_t at = 0; (at = text.find_first_of("SO", at)) != std::string::npos;) {
    const std::string& word = text[at] == 'S' ? own : other;
    text.replace(at, 1, word);
    at += word.size();
  }
  return text;
}

int expected_move(Time time) {
  switch (time) {
    case Time::kNone:
      return fork().floor_move;
    case Time::kNoClock:
      return fork().level_move;
    case Time::kDays:
      return fork().days_move;
  }
  return kPass;
}

TEST(ClockProtocolTest, NumberedGenmoveSearchesByItsOwnSidesClockAndAClockBelowZeroHasNoTime) {
  const ClockCase cases[] = {
      {"no clock", "", "", Time::kNoClock},
      {"own clock overdrawn", "", "16 time_left S -1\n", Time::kNone},
      {"own clock at zero, the opponent's for days", "",
       "16 time_left S 0\n16 time_left O 2000000000\n", Time::kNone},
      {"own clock for days, the opponent's overdrawn", "",
       "16 time_left S 2000000000\n16 time_left O -1\n", Time::kDays},
      {"own clock for days, only this move", "", "16 time_left S 2000000000 1\n", Time::kDays},
      {"an overdrawn clock before the reset", "16 time_left S -1\n", "", Time::kNoClock},
  };
  const std::string own = kColourWords[side_to_move()];
  const std::string other = kColourWords[1 - side_to_move()];
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = with_sides(c.before_reset, own, other) + "7 reset_board\n";
    for (const int move : fork().moves) input += "10 move " + move_text(move, "-") + "\n";
    input += with_sides(c.before_genmove, own, other) + "12 genmove " + own + "\n";
    const EngineRun run = run_program({VESK_BINARY, "--level", std::to_string(kLevel)}, input);
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_EQ(lines_starting(run.out, "=12"),
              std::vector<std::string>{"=12 " + move_text(expected_move(c.time), "-")});
  }
}

TEST(ClockProtocolTest, GtpGenmoveSearchesByItsOwnSidesClockAndAClockBelowZeroHasNoTime) {
  const ClockCase cases[] = {
      {"no clock", "", "", Time::kNoClock},
      {"own clock overdrawn", "", "time_left S -1 0\n", Time::kNone},
      {"own clock overdrawn beyond int", "", "time_left S -99999999999 0\n", Time::kNone},
      {"own clock at zero, the opponent's for days", "", "time_left S 0 0\ntime_left O 2000000 0\n",
       Time::kNone},
      {"own clock for days, the opponent's overdrawn", "",
       "time_left S 2000000 0\ntime_left O -1 0\n", Time::kDays},
      {"own clock beyond int", "", "time_left S 99999999999 0\n", Time::kDays},
      {"no time limit after an overdrawn clock", "", "time_left S -1 0\ntime_settings 0 0 0\n",
       Time::kNoClock},
  };
  const std::string own = side_to_move() == kBlackSide ? "b" : "w";
  const std::string other = side_to_move() == kBlackSide ? "w" : "b";
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = with_sides(c.before_reset, own, other) + "clear_board\n";
    Othello position = kStartPosition;
    for (const int move : fork().moves) {
      input += std::string("play ") + ((position.ply_count & 1) ? "w " : "b ") +
               move_text(move, "pass") + "\n";
      play(&position, move);
    }
    input += with_sides(c.before_genmove, own, other) + "genmove " + own + "\n";
    const EngineRun run =
        run_program({VESK_BINARY, "--gtp", "--level", std::to_string(kLevel)}, input);
    ASSERT_EQ(run.exit_status, 0);
    EXPECT_EQ(lines_starting(run.out, "= ").back(),
              "= " + move_text(expected_move(c.time), "pass"));
  }
}

// NBoard's go budgets with the clock of the side to move as the game gives it, the coming move
// included: its increment, or the time of the period it starts.
TEST(ClockProtocolTest, NboardGoCountsTheComingMovesTimeInTheClock) {
  constexpr int kNoTimedMove = -1;
  // The GUI's depth is the most a move searches, whatever time the clock leaves over.
  constexpr Time kDepthOnly = Time::kNoClock;
  const struct {
    const char* name;
    std::string controls;
    int first_own_move_seconds;  // the time of the side's first move, if it has one
    Time time;
  } cases[] = {
      {"no clock", "", kNoTimedMove, Time::kNoClock},
      {"only the increment, a day a move", "TI[0+86400]", kNoTimedMove, kDepthOnly},
      {"a day for each move, the last one used up", "TI[1/86400+0]", 86400, kDepthOnly},
      {"a second for the game, used up", "TI[1+0]", 1, Time::kNone},
      {"a second for the game, overdrawn", "TI[1+0]", 5, Time::kNone},
      {"the side's own clock used up, the other's a day", "S[1+0]O[86400+0]", 1, Time::kNone},
      {"the side's own clock a day, the other's used up", "S[86400+0]O[1+0]", 1, kDepthOnly},
  };
  const std::string own = side_to_move() == kBlackSide ? "TB" : "TW";
  const std::string other = side_to_move() == kBlackSide ? "TW" : "TB";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string moves;
    Othello position = kStartPosition;
    bool timed = false;
    for (const int move : fork().moves) {
      const int side = position.ply_count & 1;
      moves += std::string(side == kBlackSide ? "B[" : "W[") + move_text(move, kGgfPassWord);
      if (side == side_to_move() && !timed && c.first_own_move_seconds != kNoTimedMove) {
        moves += "//" + std::to_string(c.first_own_move_seconds);
        timed = true;
      }
      moves += "]";
      play(&position, move);
    }
    const std::string input = "set depth " + std::to_string(kLevel) +
                              "\nset game (;GM[Othello]PB[a]PW[b]" +
                              with_sides(c.controls, own, other) + "BO[" +
                              ggf_board(kStartPosition) + "]" + moves + ";)\ngo\n";
    const EngineRun run = run_program({VESK_BINARY, "--nboard"}, input);
    ASSERT_EQ(run.exit_status, 0);
    const std::vector<std::string> answers = lines_starting(run.out, "=== ");
    ASSERT_EQ(answers.size(), 1u) << run.out;
    EXPECT_TRUE(
        answers[0].starts_with("=== " + move_text(expected_move(c.time), kGgfPassWord) + "/"))
        << answers[0];
  }
}

}  // namespace
