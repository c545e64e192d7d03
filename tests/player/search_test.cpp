// The search behind genmove: exact endgames against a plain minimax and the midgame search against
// a plain negamax, on every kernel this processor runs; the table, determinism, the evaluation's
// symmetry, the clock, and the known endgame problems.
#include "search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "notation.h"
#include "player.h"
#include "problem.h"
#include "reference_search.h"
#include "selectivity.h"
#include "symmetry.h"

namespace {

using reference::exact_value;
using reference::minimax;
using reference::mover_score;
using reference::negamax;
using reference::random_positions;

constexpr Clock kNoClock{};
constexpr Clock kNoTimeLeft{true, 0};

// The value for the side to move of playing `square` in `position`.
int minimax_after(const Othello& position, int square) {
  Othello after = position;
  play(&after, square);
  return -minimax(after);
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

// The kernels this processor runs, the portable one always.
std::vector<Kernel> runnable_kernels() {
  std::vector<Kernel> kernels = {Kernel::kPortable};
  for (Kernel kernel : {Kernel::kSimd, Kernel::kAvx512}) {
    if (resolve_kernel(kernel) == kernel) kernels.push_back(kernel);
  }
  return kernels;
}

int sign(int value) { return (value > 0) - (value < 0); }

search::Result solve_with(const Othello& position, search::TranspositionTable* table, Kernel kernel,
                          search::Goal goal = search::Goal::kDiscs) {
  search::SolveLimits limits;
  limits.kernel = kernel;
  limits.goal = goal;
  return search::solve(position, table, limits);
}

TEST_F(SearchTest, ExactEndgameMatchesMinimax) {
  constexpr int kPositionsPerCount = 6;
  constexpr int kMostEmpties = 10;
  for (int empty = 1; empty <= kMostEmpties; ++empty) {
    for (const Othello& position : random_positions(empty, kPositionsPerCount, 100 + empty)) {
      SCOPED_TRACE(::testing::Message()
                   << empty << " empty, black " << position.black << ", white " << position.white);
      const int value = minimax(position);
      for (Kernel kernel : runnable_kernels()) {
        SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel));
        const search::Result solved = solve_with(position, table(), kernel);
        EXPECT_TRUE(solved.exact);
        EXPECT_EQ(solved.score, value);
        EXPECT_EQ(minimax_after(position, solved.move), value);
        const search::Result outcome =
            solve_with(position, table(), kernel, search::Goal::kWinLossDraw);
        EXPECT_TRUE(outcome.exact);
        EXPECT_EQ(outcome.score, sign(value));
        EXPECT_EQ(sign(minimax_after(position, outcome.move)), sign(value));
      }
      // Level 3 solves exactly from 10 empty squares on: genmove's move reaches the same value.
      EXPECT_EQ(minimax_after(position, choose_move(position, 3, kNoClock)), value);
    }
  }
}

TEST_F(SearchTest, SolverMatchesAlphaBetaUpToTwelveEmpties) {
  constexpr int kPositionsPerCount = 8;
  for (int empty = 11; empty <= 12; ++empty) {
    for (const Othello& position : random_positions(empty, kPositionsPerCount, 300 + empty)) {
      SCOPED_TRACE(::testing::Message()
                   << empty << " empty, black " << position.black << ", white " << position.white);
      const int value = exact_value(position);
      const search::Result solved = search::solve(position, table());
      EXPECT_EQ(solved.score, value);
      Othello after = position;
      ASSERT_NE(play(&after, solved.move), MoveResult::kRefused);
      EXPECT_EQ(-exact_value(after), value);
    }
  }
}

// The line of a solve starts with the move it was given, whatever the table holds for the position
// itself (another thread may have stored an equal move there last), then plays out the table's
// moves; a move that cannot be played gives no line.
TEST_F(SearchTest, TheLineStartsWithTheMoveAnswered) {
  for (const Othello& position : random_positions(12, 4, 351)) {
    const search::Result solved = search::solve(position, table());
    for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
      const int square = std::countr_zero(moves);
      SCOPED_TRACE(::testing::Message() << "black " << position.black << ", white "
                                        << position.white << ", move " << square);
      const std::vector<int> line = search::principal_variation(position, square, *table());
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(line.front(), square);
      Othello at = position;
      for (int move : line) ASSERT_NE(play(&at, move), MoveResult::kRefused);
      // The table holds the position after the solved move, and goes on from there.
      if (square == solved.move) {
        EXPECT_GT(line.size(), 1u);
      }
    }
    EXPECT_TRUE(search::principal_variation(position, kPass, *table()).empty());
    const int illegal = std::countr_zero(~(position.legal | position.black | position.white));
    if (illegal < kSquareCount) {
      EXPECT_TRUE(search::principal_variation(position, illegal, *table()).empty());
    }
  }
  // Where the side to move must pass, the line starts with the pass.
  for (const Othello& position : random_positions(10, 2, 353, true)) {
    search::solve(position, table());
    const std::vector<int> line = search::principal_variation(position, kPass, *table());
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.front(), kPass);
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

// negamax() by plain alpha-beta: the same value with a full window, far fewer evaluations, so
// that the search can be checked where its table and re-searches have work to do.
int alpha_beta(const Othello& position, int depth, int alpha, int beta) {
  if (position.game_over) return search::finished_game_score(mover_score(position));
  if (depth == 0) return search::evaluate(player_discs(position), opponent_discs(position));
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    return -alpha_beta(after, depth, -beta, -alpha);
  }
  for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
    Othello after = position;
    play(&after, std::countr_zero(moves));
    alpha = std::max(alpha, -alpha_beta(after, depth - 1, -beta, -alpha));
    if (alpha >= beta) break;
  }
  return alpha;
}

int negamax_by_alpha_beta(const Othello& position, int depth) {
  return alpha_beta(position, depth, -2 * search::kWinScore, 2 * search::kWinScore);
}

// Black to move wipes White out with f4, a game that ends one ply deep.
const char* const kWipeOutMoves = "d3c3b3d2e1d6d7e3";
constexpr int kWipeOutSquare = 29;  // f4

// Midgame positions of every stage, the wipe-out among them.
std::vector<Othello> midgame_positions() {
  std::vector<Othello> positions;
  Othello wipe_out = kStartPosition;
  EXPECT_EQ(play_move_list(&wipe_out, kWipeOutMoves), nullptr);
  positions.push_back(wipe_out);
  unsigned seed = 21;
  for (int empty : {56, 44, 32, 20, 12, 6}) {
    for (const Othello& position : random_positions(empty, 2, seed++)) {
      positions.push_back(position);
    }
  }
  return positions;
}

TEST_F(SearchTest, MidgameSearchMatchesNegamax) {
  constexpr int kMostDepth = 4;
  for (const Othello& position : midgame_positions()) {
    SCOPED_TRACE(::testing::Message()
                 << "black " << position.black << ", white " << position.white);
    for (int depth = 1; depth <= kMostDepth; ++depth) {
      const int value = negamax(position, depth);
      search::Result first;
      for (Kernel kernel : runnable_kernels()) {
        search::Limits limits;
        limits.depth = depth;
        limits.kernel = kernel;
        const search::Result result = search::best_move(position, limits, table());
        Othello after = position;
        ASSERT_NE(play(&after, result.move), MoveResult::kRefused) << "depth " << depth;
        EXPECT_EQ(result.score, value) << "depth " << depth;
        EXPECT_EQ(-negamax(after, depth - 1), value) << "depth " << depth;
        // Every kernel searches the same tree.
        if (kernel == Kernel::kPortable) first = result;
        EXPECT_EQ(result.move, first.move);
        EXPECT_EQ(result.nodes, first.nodes);
      }
    }
  }
  Othello wipe_out = kStartPosition;
  ASSERT_EQ(play_move_list(&wipe_out, kWipeOutMoves), nullptr);
  EXPECT_EQ(choose_move(wipe_out, 1, kNoClock), kWipeOutSquare);
}

// Depths at which transpositions meet in the table with other windows and most moves after the
// first need a re-search: a null window off by one, or an entry stored with the wrong bound,
// changes some of these values.
TEST_F(SearchTest, DeepMidgameSearchMatchesAlphaBeta) {
  constexpr int kPositionsPerStage = 16;
  unsigned seed = 61;
  for (const auto& [empty, most_depth] : {std::pair{50, 6}, {36, 6}, {24, 7}, {16, 7}}) {
    for (const Othello& position : random_positions(empty, kPositionsPerStage, seed++)) {
      SCOPED_TRACE(::testing::Message()
                   << "black " << position.black << ", white " << position.white);
      for (int depth = 5; depth <= most_depth; ++depth) {
        search::Limits limits;
        limits.depth = depth;
        const search::Result result = search::best_move(position, limits, table());
        const int value = negamax_by_alpha_beta(position, depth);
        EXPECT_EQ(result.score, value) << "depth " << depth;
        Othello after = position;
        ASSERT_NE(play(&after, result.move), MoveResult::kRefused) << "depth " << depth;
        EXPECT_EQ(-negamax_by_alpha_beta(after, depth - 1), value) << "depth " << depth;
      }
    }
  }
}

// Entries planted for every reply of the root, as if this search had stored them: a score no
// search gives, searched `depth` plies deep. Returns that score for the root's side.
int plant_replies(const Othello& position, search::TranspositionTable* table, int depth) {
  constexpr int kPlantedScore = 5000;
  // Takes the table's memory if no search has yet; the search about to start takes the next
  // generation.
  table->start_generation();
  const std::uint16_t generation = static_cast<std::uint16_t>(table->generation() + 1);
  search::TranspositionTable::Entry entry;
  entry.score = -kPlantedScore;
  entry.depth = static_cast<std::int8_t>(depth);
  entry.bound = search::TranspositionTable::kExactBound;
  entry.generation = generation;
  for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
    Othello after = position;
    play(&after, std::countr_zero(moves));
    table->store(player_discs(after), opponent_discs(after), entry);
  }
  return kPlantedScore;
}

TEST_F(SearchTest, TheTableAnswersOnlyFromEntriesDeepEnough) {
  constexpr int kDepth = 3;
  for (const Othello& position : random_positions(40, 4, 31)) {
    search::Limits limits;
    limits.depth = kDepth;
    // Replies are searched kDepth - 1 plies deep: a shallower entry must not answer for them.
    plant_replies(position, table(), kDepth - 2);
    EXPECT_EQ(search::best_move(position, limits, table()).score, negamax(position, kDepth));
    const int planted = plant_replies(position, table(), kDepth - 1);
    EXPECT_EQ(search::best_move(position, limits, table()).score, planted);
  }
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

TEST_F(SearchTest, ClocksAreKeptWithoutStoppingShortOfAMove) {
  for (const Othello& position : random_positions(40, 3, 11)) {
    // A clock at 0 still answers the first iteration, at once.
    search::Limits limits;
    limits.depth = 8;
    limits.budget_ms = 0;
    const search::Result empty_clock = search::best_move(position, limits, table());
    EXPECT_EQ(empty_clock.depth, 1);
    EXPECT_NE(legal_squares(position) & square_bit(empty_clock.move), 0u);
    EXPECT_NE(legal_squares(position) & square_bit(choose_move(position, kMaxLevel, kNoTimeLeft)),
              0u);
    // Ten plies take far longer than a millisecond: the search stops early with a legal move.
    limits.depth = 10;
    limits.budget_ms = 1;
    const search::Result hurried = search::best_move(position, limits, table());
    EXPECT_GE(hurried.depth, 1);
    EXPECT_LT(hurried.depth, limits.depth);
    EXPECT_NE(legal_squares(position) & square_bit(hurried.move), 0u);
  }
}

// With no time left a move still gets the floor, whatever the level: kFloorDepth plies (the
// level's, when fewer) and the exact solves of kFloorExactEmpties empty squares or fewer where the
// level solves at all; no more.
TEST_F(SearchTest, NoTimeLeftStillSearchesTheFloor) {
  const auto searched = [&](const Othello& position, int level) {
    return search::best_move(position, level_limits(level, position, kNoTimeLeft), table());
  };
  for (const int level : {1, 2, kFloorDepth, kMaxLevel}) {
    for (const Othello& position : random_positions(40, 3, 21)) {
      const search::Result result = searched(position, level);
      EXPECT_EQ(result.depth, std::min(level, kFloorDepth)) << "level " << level;
      EXPECT_FALSE(result.exact);
    }
  }
  const struct {
    int level;
    int empties;
    bool exact;
  } cases[] = {
      {kMaxLevel, kFloorExactEmpties, true},
      {kMaxLevel, kFloorExactEmpties + 1, false},
      {1, 6, true},  // level 1 solves 6 empty squares, no more
      {1, 7, false},
  };
  for (const auto& c : cases) {
    for (const Othello& position : random_positions(c.empties, 4, 23 + c.empties)) {
      SCOPED_TRACE(::testing::Message() << "level " << c.level << ", " << c.empties << " empty");
      const search::Result result = searched(position, c.level);
      EXPECT_EQ(result.exact, c.exact);
      EXPECT_NE(legal_squares(position) & square_bit(result.move), 0u);
      if (c.exact) {
        EXPECT_EQ(result.score, search::solve(position, table()).score);
        EXPECT_EQ(minimax_after(position, result.move), result.score);
      }
    }
  }
}

// On a clock, where depth is what the time buys, the player cuts its midgame search; without one
// a level searches its plies uncut, node for node as ever. set_selectivity (vesk --selectivity)
// decides for both.
TEST_F(SearchTest, ThePlayerCutsOnAClockOrAsTold) {
  constexpr Clock kMinute{true, 60000};
  constexpr int kLevel = 6;
  const std::vector<Othello> positions = random_positions(40, 4, 41);
  const auto nodes = [&] {
    std::uint64_t sum = 0;
    for (const Othello& position : positions) {
      sum += search_position(position, level_limits(kLevel, position, kNoClock)).nodes;
    }
    return sum;
  };
  const auto cut_on_clock = [&] {
    return level_limits(kLevel, positions.front(), kMinute).selectivity;
  };
  const std::uint64_t uncut = nodes();
  EXPECT_EQ(cut_on_clock(), kClockSelectivity);
  EXPECT_LT(kClockSelectivity, selectivity::kExact);
  set_selectivity(0);
  EXPECT_LT(nodes(), uncut);
  EXPECT_EQ(cut_on_clock(), 0);
  set_selectivity(selectivity::kExact);
  EXPECT_EQ(nodes(), uncut);
  EXPECT_EQ(cut_on_clock(), selectivity::kExact);
  set_selectivity(kSelectivityByClock);
  EXPECT_EQ(nodes(), uncut);
}

// What a level's own search leaves of a move's time goes into depth on a clock: up to twice the
// level's plies, or a solve of a few more empty squares than the level solves without one.
TEST_F(SearchTest, TimeLeftOverOnAClockGoesIntoDepth) {
  constexpr Clock kTenMinutes{true, 600000};
  const auto searched = [&](const Othello& position, int level, const Clock& clock) {
    return search::best_move(position, level_limits(level, position, clock), table());
  };
  for (const Othello& position : random_positions(40, 3, 31)) {
    EXPECT_EQ(searched(position, 2, kNoClock).depth, 2);
    EXPECT_EQ(searched(position, 2, kTenMinutes).depth, 4);
  }
  // Level 3 solves 10 empty squares without a clock, 14 with one that leaves the time.
  for (const Othello& position : random_positions(13, 3, 37)) {
    EXPECT_FALSE(searched(position, 3, kNoClock).exact);
    const search::Result timed = searched(position, 3, kTenMinutes);
    EXPECT_TRUE(timed.exact);
    EXPECT_EQ(timed.score, search::solve(position, table()).score);
    EXPECT_EQ(minimax_after(position, timed.move), timed.score);
  }
}

TEST_F(SearchTest, NoExactSolveStartsThatTheClockCannotFinish) {
  constexpr int kEmpties = 20;
  for (const Othello& position : random_positions(kEmpties, 3, 13)) {
    search::Limits limits;
    limits.depth = 2;
    const search::Result midgame = search::best_move(position, limits, table());
    // A one-second clock with 20 empty squares leaves a move 1000 / 11 ms.
    limits.exact_empties = kEmpties;
    limits.budget_ms = 1000 / 11;
    const search::Result timed = search::best_move(position, limits, table());
    EXPECT_FALSE(timed.exact);
    // A solve started and abandoned would have searched more nodes.
    EXPECT_LE(timed.nodes, midgame.nodes);
  }
  // A solve out of time answers no move and no exact score.
  search::SolveLimits limits;
  limits.budget_ms = 0;
  const search::Result unsolved =
      search::solve(random_positions(kEmpties, 1, 17).front(), table(), limits);
  EXPECT_FALSE(unsolved.exact);
  EXPECT_EQ(unsolved.move, kPass);
}

// Two threads solve faster, so a share too short for one thread's solve may start theirs.
// One thread's exact solve of 20 empty squares is expected to take 400 ms and its win/loss/draw
// solve as long as an exact one of 19 (182 ms); two threads are counted 1.62 times as fast (247 and
// 112 ms). A move's time that fits either starts a solve after the midgame plies, and more threads
// start one sooner.
TEST_F(SearchTest, MoreThreadsStartASolveSooner) {
  constexpr int kEmpties = 20;
  const struct {
    int threads;
    std::int64_t budget_ms;
    bool solves;
  } cases[] = {{1, 150, false}, {2, 150, true}, {1, 300, true}, {2, 300, true}};
  for (const Othello& position : random_positions(kEmpties, 3, 19)) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.threads << " threads, " << c.budget_ms << " ms");
      search::Limits limits;
      limits.depth = 2;
      limits.threads = c.threads;
      const search::Result midgame = search::best_move(position, limits, table());
      limits.exact_empties = kEmpties;
      limits.budget_ms = c.budget_ms;
      const search::Result timed = search::best_move(position, limits, table());
      // Started, a solve searches far more nodes than the midgame plies, finished or not.
      EXPECT_EQ(timed.nodes > 2 * midgame.nodes, c.solves);
      if (timed.exact) {
        EXPECT_EQ(timed.score, search::solve(position, table()).score);
      }
    }
  }
}

TEST_F(SearchTest, OneThreadSearchesTheSameTreeTwice) {
  const std::vector<Othello> positions = random_positions(16, 3, 71);
  search::Limits limits;
  limits.depth = 6;
  for (const Othello& position : positions) {
    const search::Result solved = search::solve(position, table());
    const search::Result searched = search::best_move(position, limits, table());
    // Other searches in between leave other entries in the table.
    for (const Othello& other : positions) search::solve(other, table());
    const search::Result solved_again = search::solve(position, table());
    const search::Result searched_again = search::best_move(position, limits, table());
    EXPECT_EQ(solved_again.move, solved.move);
    EXPECT_EQ(solved_again.score, solved.score);
    EXPECT_EQ(solved_again.nodes, solved.nodes);
    EXPECT_EQ(searched_again.move, searched.move);
    EXPECT_EQ(searched_again.score, searched.score);
    EXPECT_EQ(searched_again.nodes, searched.nodes);
  }
}

// A table of one megabyte, where positions keep pushing each other out of their buckets.
TEST(TranspositionTableTest, ASmallTableStillSolvesExactly) {
  search::TranspositionTable table(1);
  for (const Othello& position : random_positions(12, 6, 81)) {
    EXPECT_EQ(search::solve(position, &table).score, exact_value(position));
  }
  // What a search stored stays out of the next search.
  const Othello position = random_positions(20, 1, 83).front();
  search::Limits limits;
  limits.depth = 4;
  search::best_move(position, limits, &table);
  search::TranspositionTable::Entry entry;
  EXPECT_TRUE(table.probe(player_discs(position), opponent_discs(position), &entry));
  table.start_generation();
  EXPECT_FALSE(table.probe(player_discs(position), opponent_discs(position), &entry));
}

// Searches on several threads that share one table; the suite runs these under ThreadSanitizer
// too.
constexpr int kTwoThreads = 2;

// The thread counts the parallel searches are tried on: one, where nothing is shared, and more.
constexpr int kThreadCounts[] = {1, 2, 4, 8};

TEST(ParallelSearchTest, SolvesExactlyOnEveryThreadCount) {
  search::TranspositionTable table(4);
  search::SolveLimits limits;
  for (const int threads : kThreadCounts) {
    limits.threads = threads;
    for (int empty : {9, 12}) {
      for (const Othello& position : random_positions(empty, 4, 400 + empty)) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, " << empty << " empty, black "
                                          << position.black << ", white " << position.white);
        const int value = exact_value(position);
        limits.goal = search::Goal::kDiscs;
        const search::Result solved = search::solve(position, &table, limits);
        EXPECT_TRUE(solved.exact);
        EXPECT_EQ(solved.score, value);
        Othello after = position;
        ASSERT_NE(play(&after, solved.move), MoveResult::kRefused);
        EXPECT_EQ(-exact_value(after), value);
        limits.goal = search::Goal::kWinLossDraw;
        EXPECT_EQ(search::solve(position, &table, limits).score, sign(value));
      }
    }
  }
  // Deep enough for the threads to meet in the table, put moves off and finish in any order.
  limits.goal = search::Goal::kDiscs;
  for (const Othello& position : random_positions(18, 2, 417)) {
    const search::Result alone = search::solve(position, &table);
    for (const int threads : kThreadCounts) {
      SCOPED_TRACE(::testing::Message() << threads << " threads");
      limits.threads = threads;
      const search::Result together = search::solve(position, &table, limits);
      EXPECT_EQ(together.score, alone.score);
      Othello after = position;
      ASSERT_NE(play(&after, together.move), MoveResult::kRefused);
      EXPECT_EQ(-search::solve(after, &table).score, alone.score);
    }
  }
}

// A clock that runs out mid-search stops every thread: a solve answers that it did not finish,
// with no move, and best_move answers a legal move, on every thread count.
TEST(ParallelSearchTest, AClockRunningOutStopsEveryThreadCount) {
  search::TranspositionTable table(4);
  for (const int threads : kThreadCounts) {
    for (const Othello& position : random_positions(26, 2, 421)) {
      SCOPED_TRACE(::testing::Message() << threads << " threads, black " << position.black
                                        << ", white " << position.white);
      search::SolveLimits solve_limits;
      solve_limits.threads = threads;
      solve_limits.budget_ms = 5;
      const search::Result unfinished = search::solve(position, &table, solve_limits);
      EXPECT_FALSE(unfinished.exact);
      EXPECT_EQ(unfinished.move, kPass);
      EXPECT_GT(unfinished.nodes, 0u);
      search::Limits limits;
      limits.depth = 30;
      limits.exact_empties = 26;
      limits.threads = threads;
      for (const std::int64_t budget_ms : {1, 20}) {
        limits.budget_ms = budget_ms;
        const search::Result hurried = search::best_move(position, limits, &table);
        EXPECT_FALSE(hurried.exact);
        EXPECT_NE(legal_squares(position) & square_bit(hurried.move), 0u);
      }
    }
  }
}

// Two threads answer with the deepest midgame iteration either finished (the helper runs about a
// ply ahead), uncut and cut alike: the full depth without a clock, a legal move on a short one.
// On a clock the helper thread often finishes a deeper iteration than the first thread before
// the first one stops; that iteration answers. Only a finished iteration stores the root, so the
// answer must be at least as deep as the root's entry after the search (which two threads
// storing at once may leave shallower, never deeper). Over these searches the helper is ahead
// often enough that an answer left to the first thread shows.
TEST(ParallelSearchTest, AHelpersDeeperFinishedIterationAnswersOnAClock) {
  search::TranspositionTable table;
  for (const int level : {0, selectivity::kExact}) {
    for (const std::int64_t budget_ms : {5, 10, 20}) {
      for (const Othello& position : random_positions(36, 20, 437)) {
        SCOPED_TRACE(::testing::Message() << "level " << level << ", " << budget_ms << " ms");
        search::Limits limits;
        limits.depth = 30;
        limits.threads = kTwoThreads;
        limits.budget_ms = budget_ms;
        limits.selectivity = level;
        const search::Result result = search::best_move(position, limits, &table);
        search::TranspositionTable::Entry root;
        ASSERT_TRUE(table.probe(player_discs(position), opponent_discs(position), &root));
        EXPECT_GE(result.depth, root.depth);
      }
    }
  }
}

TEST(ParallelSearchTest, MidgameSearchOnTwoThreadsAnswersItsDeepestIteration) {
  search::TranspositionTable table(4);
  for (const int level : {selectivity::kExact, 0}) {
    for (const Othello& position : random_positions(30, 3, 431)) {
      SCOPED_TRACE(::testing::Message() << "confidence level " << level);
      search::Limits limits;
      limits.depth = 7;
      limits.threads = kTwoThreads;
      limits.selectivity = level;
      const search::Result result = search::best_move(position, limits, &table);
      EXPECT_EQ(result.depth, limits.depth);
      EXPECT_NE(legal_squares(position) & square_bit(result.move), 0u);
      // Short clocks stop both threads with a legal move.
      limits.depth = 20;
      for (const std::int64_t budget_ms : {1, 20}) {
        limits.budget_ms = budget_ms;
        const search::Result hurried = search::best_move(position, limits, &table);
        EXPECT_LT(hurried.depth, limits.depth);
        EXPECT_GE(hurried.depth, 1);
        EXPECT_NE(legal_squares(position) & square_bit(hurried.move), 0u);
      }
    }
  }
  // The exact solve at the end of best_move on two threads.
  for (const Othello& position : random_positions(12, 3, 433)) {
    search::Limits limits;
    limits.depth = 4;
    limits.exact_empties = 12;
    limits.threads = kTwoThreads;
    const search::Result result = search::best_move(position, limits, &table);
    EXPECT_TRUE(result.exact);
    EXPECT_EQ(result.score, exact_value(position));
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
        EXPECT_EQ(
            search::evaluate(symmetric_board(player, which), symmetric_board(opponent, which)),
            value)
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

// Standard problems of 14 empty squares with the value of every move, on every kernel, each
// answer also as a win, draw or loss.
TEST_F(SearchTest, SolvesEveryMoveOfKnownProblems) {
  for (const Problem& problem : read_problems(VESK_TEST_DATA "/endgame.obf")) {
    ASSERT_FALSE(problem.values.empty());
    for (Kernel kernel : runnable_kernels()) {
      const search::Result solved = solve_with(problem.position, table(), kernel);
      EXPECT_EQ(solved.score, best_value(problem));
      for (const MoveValue& value : problem.values) {
        Othello after = problem.position;
        ASSERT_NE(play(&after, value.square), MoveResult::kRefused);
        EXPECT_EQ(-solve_with(after, table(), kernel).score, value.score)
            << "square " << value.square;
        EXPECT_EQ(-solve_with(after, table(), kernel, search::Goal::kWinLossDraw).score,
                  sign(value.score))
            << "square " << value.square;
        if (value.square == solved.move) {
          EXPECT_EQ(value.score, solved.score);
        }
      }
    }
  }
}

}  // namespace
