// A search seen from a front end while it runs: each iteration reported as it finishes, the last
// report the answer, and a stop from outside that ends it with the deepest iteration finished,
// on one thread and on several.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "notation.h"
#include "player.h"
#include "search.h"

namespace {

// A midgame position of 50 empty squares, far from any solve.
Othello midgame() {
  Othello position = kStartPosition;
  EXPECT_EQ(play_move_list(&position, "f5d6c3d3c4f4f6f3e6e7"), nullptr);
  return position;
}

bool legal(const Othello& position, int move) {
  return move >= 0 && (legal_squares(position) & square_bit(move)) != 0;
}

TEST(SearchReportTest, EachIterationIsReportedAndTheLastIsTheAnswer) {
  const Othello position = midgame();
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    search::TranspositionTable table;
    search::Limits limits;
    limits.depth = 6;
    limits.threads = threads;
    std::vector<search::Result> reports;
    limits.on_iteration = [&](const search::Result& result) { reports.push_back(result); };
    const search::Result result = search::best_move(position, limits, &table);
    ASSERT_EQ(reports.size(), 6u);
    for (std::size_t k = 0; k < reports.size(); ++k) {
      EXPECT_EQ(reports[k].depth, static_cast<int>(k) + 1);
      EXPECT_TRUE(legal(position, reports[k].move));
      if (k > 0) {
        EXPECT_GE(reports[k].nodes, reports[k - 1].nodes);
      }
    }
    EXPECT_EQ(reports.back().move, result.move);
    EXPECT_EQ(reports.back().score, result.score);
    // The table holds the reported line of play, from its move on.
    limits.on_iteration = [&](const search::Result& report) {
      const std::vector<int> line = search::principal_variation(position, report.move, table);
      ASSERT_FALSE(line.empty());
      EXPECT_EQ(line.front(), report.move);
      // Beyond the first ply the table holds the reply too.
      EXPECT_GE(line.size(), static_cast<std::size_t>(std::min(report.depth, 2)));
    };
    if (threads == 1) {
      search::best_move(position, limits, &table);
    }
  }
}

TEST(SearchReportTest, AnExactSolveIsReportedLast) {
  Othello position;
  std::string error;
  // 14 empty squares: level 5 solves them.
  ASSERT_TRUE(read_ugi_fen("xxxxxxx1/xxxoox2/xxoooooo/xoxxooxx/oooooxo1/ooxoxx1o/oxox1x2/2xx4", "x",
                           &position, &error))
      << error;
  search::TranspositionTable table;
  search::Limits limits = level_limits(5, position);
  std::vector<search::Result> reports;
  limits.on_iteration = [&](const search::Result& result) { reports.push_back(result); };
  const search::Result result = search::best_move(position, limits, &table);
  ASSERT_TRUE(result.exact);
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(reports.back().exact);
  EXPECT_EQ(reports.back().score, result.score);
  for (std::size_t k = 0; k + 1 < reports.size(); ++k) EXPECT_FALSE(reports[k].exact);
}

TEST(SearchReportTest, AStopEndsTheSearchWithAFinishedIteration) {
  const Othello position = midgame();
  // Told to stop after its third iteration, the search answers with it.
  {
    search::TranspositionTable table;
    std::atomic<bool> stop{false};
    search::Limits limits;
    limits.depth = 40;
    limits.stop = &stop;
    limits.on_iteration = [&](const search::Result& result) {
      if (result.depth == 3) stop.store(true);
    };
    const search::Result result = search::best_move(position, limits, &table);
    EXPECT_EQ(result.depth, 3);
    EXPECT_TRUE(legal(position, result.move));
  }
  // Told to stop from another thread in the middle of a search that would take hours, it ends
  // with the deepest iteration finished, on one thread and on several.
  for (const int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    search::TranspositionTable table;
    std::atomic<bool> stop{false};
    search::Limits limits;
    limits.depth = 40;
    limits.threads = threads;
    limits.stop = &stop;
    int deepest = 0;
    limits.on_iteration = [&](const search::Result& result) { deepest = result.depth; };
    std::thread stopper([&stop] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      stop.store(true);
    });
    const search::Result result = search::best_move(position, limits, &table);
    stopper.join();
    EXPECT_GE(result.depth, 1);
    EXPECT_LT(result.depth, 40);
    EXPECT_GE(result.depth, deepest);
    EXPECT_TRUE(legal(position, result.move));
  }
  // A stop already set still lets the first ply finish: there is always a move.
  search::TranspositionTable table;
  std::atomic<bool> stop{true};
  search::Limits limits;
  limits.depth = 40;
  limits.stop = &stop;
  const search::Result result = search::best_move(position, limits, &table);
  EXPECT_EQ(result.depth, 1);
  EXPECT_TRUE(legal(position, result.move));
}

}  // namespace
