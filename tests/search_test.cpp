// The search behind genmove: exact endgames against a plain minimax, determinism, the evaluation's
// symmetry, the clock, the endgame problem files and the --level option of the real executable.
#include "search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Vesk.h"
#include "board_symmetry.h"
#include "engine_process.h"
#include "engine_run.h"
#include "move_choice.h"
#include "player.h"
#include "problem.h"

namespace {

constexpr Clock kNoClock{};

int empties(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

// Final disc difference for the side to move.
int mover_score(const Othello& position) {
  const int black_ahead = final_disc_difference(position);
  return (position.ply_count & 1) ? -black_ahead : black_ahead;
}

// The value of `position` for the side to move by trying every line to the end.
int minimax(const Othello& position) {
  if (position.game_over) return mover_score(position);
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    return -minimax(after);
  }
  int best = -kSquareCount;
  for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
    Othello after = position;
    play(&after, std::countr_zero(moves));
    best = std::max(best, -minimax(after));
  }
  return best;
}

// The value for the side to move of playing `square` in `position`.
int minimax_after(const Othello& position, int square) {
  Othello after = position;
  play(&after, square);
  return -minimax(after);
}

// Positions with `empty` empty squares from seeded random games where the side to move has a
// legal square, or, when `passing`, where it must pass.
std::vector<Othello> random_positions(int empty, int wanted, unsigned seed, bool passing = false) {
  std::mt19937 random(seed);
  std::vector<Othello> found;
  while (static_cast<int>(found.size()) < wanted) {
    Othello position = kStartPosition;
    while (!position.game_over && empties(position) > empty) {
      play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
    }
    if (!position.game_over && must_pass(position) == passing && empties(position) == empty) {
      found.push_back(position);
    }
  }
  return found;
}

class SearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { table_ = std::make_unique<search::TranspositionTable>(); }
  static void TearDownTestSuite() { table_.reset(); }
  static search::TranspositionTable* table() { return table_.get(); }

 private:
  static std::unique_ptr<search::TranspositionTable> table_;
};

std::unique_ptr<search::TranspositionTable> SearchTest::table_;

TEST_F(SearchTest, ExactEndgameMatchesMinimax) {
  constexpr int kPositionsPerCount = 6;
  constexpr int kMostEmpties = 10;
  for (int empty = 1; empty <= kMostEmpties; ++empty) {
    for (const Othello& position : random_positions(empty, kPositionsPerCount, 100 + empty)) {
      SCOPED_TRACE(::testing::Message()
                   << empty << " empty, black " << position.black << ", white " << position.white);
      const int value = minimax(position);
      const search::Result solved = search::solve(position, table());
      EXPECT_TRUE(solved.exact);
      EXPECT_EQ(solved.score, value);
      EXPECT_EQ(minimax_after(position, solved.move), value);
      // Level 3 solves exactly from 10 empty squares on: genmove's move reaches the same value.
      EXPECT_EQ(minimax_after(position, choose_move(position, 3, kNoClock)), value);
    }
  }
}

TEST_F(SearchTest, PassesAndFinishedGamesAreSolvedToo) {
  for (const Othello& position : random_positions(8, 4, 5, true)) {
    const search::Result passed = search::solve(position, table());
    EXPECT_EQ(passed.move, kPass);
    EXPECT_EQ(passed.score, minimax(position));
    EXPECT_EQ(choose_move(position, 4, kNoClock), -1);
  }
  // Black takes every disc on its ninth move.
  Othello finished = kStartPosition;
  ASSERT_EQ(play_move_list(&finished, "d3c3b3d2e1d6d7e3f4"), nullptr);
  ASSERT_TRUE(finished.game_over);
  EXPECT_EQ(search::solve(finished, table()).score, mover_score(finished));
  EXPECT_EQ(choose_move(finished, 4, kNoClock), -1);
}

TEST_F(SearchTest, SamePositionAndLevelGiveTheSameMove) {
  // Searches in between leave other entries in the table; the answer must not depend on them.
  const std::vector<Othello> positions = random_positions(40, 8, 7);
  for (int level : {1, 2, 5}) {
    std::vector<int> first;
    for (const Othello& position : positions) {
      first.push_back(choose_move(position, level, kNoClock));
    }
    std::vector<int> again;
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
      again.insert(again.begin(), choose_move(*it, level, kNoClock));
    }
    EXPECT_EQ(first, again) << "level " << level;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      EXPECT_NE(legal_squares(positions[k]) & square_bit(first[k]), 0u);
    }
  }
}

TEST_F(SearchTest, AnEmptyClockStillGivesALegalMove) {
  for (const Othello& position : random_positions(30, 4, 11)) {
    search::Limits limits;
    limits.depth = 8;
    limits.budget_ms = 0;
    const search::Result result = search::best_move(position, limits, table());
    EXPECT_GE(result.depth, 1);
    EXPECT_NE(legal_squares(position) & square_bit(result.move), 0u);
    EXPECT_NE(legal_squares(position) & square_bit(choose_move(position, kMaxLevel, Clock{0})), 0u);
  }
}

TEST(EvaluationTest, IsAntisymmetricAndBlindToBoardSymmetries) {
  for (int empty : {50, 30, 12}) {
    for (const Othello& position : random_positions(empty, 10, 3)) {
      const U64 player = player_discs(position);
      const U64 opponent = opponent_discs(position);
      const int value = search::evaluate(player, opponent);
      EXPECT_EQ(search::evaluate(opponent, player), -value);
      for (int which = 1; which < kSymmetries; ++which) {
        EXPECT_EQ(search::evaluate(symmetry(player, which), symmetry(opponent, which)), value)
            << "symmetry " << which;
      }
    }
  }
}

std::vector<Problem> read_problems(const std::string& path) {
  std::ifstream file(path);
  EXPECT_TRUE(file) << path;
  std::vector<Problem> problems;
  std::string line;
  while (std::getline(file, line)) {
    Problem problem;
    EXPECT_EQ(parse_problem(line, &problem), "") << line;
    problems.push_back(problem);
  }
  return problems;
}

// Standard problems of 14 empty squares with the value of every move.
TEST_F(SearchTest, SolvesEveryMoveOfKnownProblems) {
  for (const Problem& problem : read_problems(VESK_TEST_DATA "/endgame.obf")) {
    ASSERT_FALSE(problem.values.empty());
    const search::Result solved = search::solve(problem.position, table());
    EXPECT_EQ(solved.score, best_value(problem));
    for (const MoveValue& value : problem.values) {
      Othello after = problem.position;
      ASSERT_NE(play(&after, value.square), MoveResult::kRefused);
      EXPECT_EQ(-search::solve(after, table()).score, value.score) << "square " << value.square;
      if (value.square == solved.move) {
        EXPECT_EQ(value.score, solved.score);
      }
    }
  }
}

TEST(ProblemTest, RefusesMalformedLines) {
  const std::string squares(kSquareCount, '-');
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"X", "expected 64 squares, a space and the side to move"},
      {squares + "X", "expected 64 squares, a space and the side to move"},
      {squares.substr(1) + "x X", "unknown square mark 'x'"},
      {squares + " B", "the side to move must be X or O"},
      {squares + " X; A1+3", "unreadable move value ' A1+3'"},
      {squares + " X; Z9:+3", "unreadable move value ' Z9:+3'"},
  };
  for (const auto& c : cases) {
    Problem problem;
    EXPECT_EQ(parse_problem(c.line, &problem), c.error) << c.line;
  }
  Problem problem;
  ASSERT_EQ(parse_problem(squares + " O; a1:-4; H8:+2;", &problem), "");
  EXPECT_EQ(problem.position.ply_count, 1);
  EXPECT_TRUE(problem.position.game_over);
  ASSERT_EQ(problem.values.size(), 2u);
  EXPECT_EQ(problem.values[1].square, 63);
  EXPECT_EQ(problem.values[1].score, 2);
  EXPECT_EQ(best_value(problem), 2);
}

TEST(SolveToolTest, ReportsEveryProblemAndChecksTheValues) {
  const EngineRun run = run_program({VESK_SOLVE, VESK_TEST_DATA "/endgame.obf"}, "");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> checked = lines_starting(run.out, "    ");
  ASSERT_EQ(checked.size(), 4u) << run.out;
  for (const std::string& line : checked) EXPECT_TRUE(line.ends_with("  ok")) << line;
  EXPECT_NE(run.out.find("4 positions, 0 wrong, "), std::string::npos) << run.out;
}

// Whole games of the real executable at a level against itself: every genmove names, on its
// trace line and in its answer, the move the search picks in process.
TEST(LevelOptionTest, GenmoveAnswersTheSearchedMove) {
  constexpr int kLevel = 2;
  EngineProcess engine;
  std::string error;
  ASSERT_TRUE(engine.start({VESK_BINARY, "--level", std::to_string(kLevel)}, "", &error)) << error;
  constexpr double kTimeout = 10;
  std::string response;
  std::vector<std::string> lines;
  Othello position = kStartPosition;
  while (!position.game_over) {
    lines.clear();
    ASSERT_TRUE(engine.send("12 genmove black"));
    ASSERT_EQ(engine.read_response(kTimeout, &response, &lines), EngineProcess::Read::kResponse);
    const int square = choose_move(position, kLevel, kNoClock);
    char text[kSquareTextLength + 1] = "-";
    if (square >= 0) {
      write_square(square, text);
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), std::string("move ") + text);
    }
    ASSERT_EQ(response, std::string("=12 ") + text);
    ASSERT_TRUE(engine.send(std::string("10 move ") + text));
    ASSERT_EQ(engine.read_response(kTimeout, &response), EngineProcess::Read::kResponse);
    ASSERT_EQ(response, "=10");
    play(&position, square < 0 ? kPass : square);
  }
  ASSERT_TRUE(engine.send("5 quit"));
  ASSERT_EQ(engine.read_response(kTimeout, &response), EngineProcess::Read::kResponse);
  engine.stop();
  EXPECT_EQ(engine.exit_description(), "exited with status 0");
}

TEST(LevelOptionTest, GtpGenmoveAndClocksUseTheSearch) {
  char square[kSquareTextLength + 1];
  write_square(choose_move(kStartPosition, 3, kNoClock), square);
  const EngineRun gtp = run_program({VESK_BINARY, "--gtp", "--level", "3"}, "genmove b\n");
  EXPECT_EQ(gtp.out, std::string("= ") + square + "\n\n");

  // An empty clock still gets a legal move, in either protocol.
  const std::set<std::string> opening = {"d3", "c4", "f5", "e6"};
  const EngineRun numbered =
      run_program({VESK_BINARY, "--level", "10"}, "16 time_left black 0\n12 genmove black\n");
  ASSERT_TRUE(numbered.out.ends_with("\n")) << numbered.out;
  EXPECT_EQ(opening.count(numbered.out.substr(numbered.out.size() - 3, 2)), 1u) << numbered.out;
  const EngineRun timed =
      run_program({VESK_BINARY, "--level", "10", "--gtp"}, "time_left b 0 0\ngenmove b\n");
  ASSERT_EQ(timed.out.size(), std::string("= \n\n= d3\n\n").size()) << timed.out;
  EXPECT_EQ(opening.count(timed.out.substr(timed.out.size() - 4, 2)), 1u) << timed.out;
}

TEST(LevelOptionTest, RefusesAnythingButALevelInRange) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--level"},
                                             {"--level", "11"},
                                             {"--level", "-1"},
                                             {"--level", "2x"},
                                             {"--depth", "2"},
                                             {"--gtp", "--nboard"}}) {
    std::vector<std::string> argv = {VESK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const EngineRun run = run_program(argv, "1 name\n");
    EXPECT_EQ(run.exit_status, 2) << args.back();
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("usage: vesk [--gtp | --nboard] [--level N] [--weights FILE]
"))
        << run.err;
  }
  const EngineRun run = run_program({VESK_BINARY, "--level", "10"}, "1 name\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.out, "=1 Vesk\n");
}

}  // namespace
