#include "run_results.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "engine_run.h"
#include "rules.h"
#include "search.h"

std::map<std::string, std::string> summary_standings(const std::string& out) {
  std::map<std::string, std::string> standings;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // "  1. Name  +0.0 [+0.0, +0.0]  20 games, score 80.0%: 16 wins, 0 draws, 4 losses"
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() < 13 || w[0].back() != '.' || line.find(", score ") == std::string::npos) continue;
    // The estimate, then its interval unless it has none ("unrated", "+0.0", "-inf"), or a
    // one-sided bound ("below -316.4").
    const bool interval = w[3].front() == '[';
    const bool bound = w[2] == "below" || w[2] == "above";
    const std::size_t at = interval ? 5 : bound ? 4 : 3;
    if (w.size() < at + 10) continue;
    const std::string elo = interval ? w[2] + " " + w[3] + " " + w[4]
                            : bound  ? w[2] + " " + w[3]
                                     : w[2];
    std::string score = w[at + 3];
    score.pop_back();  // its colon
    standings[w[1]] =
        elo + "|" + w[at] + "|" + score + "|" + w[at + 4] + "|" + w[at + 6] + "|" + w[at + 8];
  }
  return standings;
}

// The games of a record file by number, each line checked: it parses, its moves replay legally
// on the rules core, and its result is the one the final position gives.
std::map<long, GameRecord> checked_records(const std::string& path) {
  std::map<long, GameRecord> games;
  std::istringstream lines(read_file(path));
  for (std::string line; std::getline(lines, line);) {
    GameRecord record;
    std::string error;
    EXPECT_TRUE(parse_ggf(line, &record, &error)) << error << "\n" << line;
    Othello position = record.start;
    for (const int move : record.moves) EXPECT_NE(play(&position, move), MoveResult::kRefused);
    if (record.adjudicated) {
      // Perfect play's result from where the moves stop, as the solver finds it here.
      search::TranspositionTable table;
      const int score = search::solve(position, &table).score;
      EXPECT_FALSE(position.game_over) << line;
      EXPECT_EQ(record.difference, position.ply_count == 0 ? score : -score) << line;
    } else if (record.forfeit_side < 0) {
      EXPECT_TRUE(position.game_over) << line;
      EXPECT_EQ(record.difference, final_disc_difference(position)) << line;
    }
    EXPECT_TRUE(games.emplace(record.number, record).second) << "game twice: " << line;
  }
  return games;
}
