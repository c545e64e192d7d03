// vesk-openings and the suite it made: legal lines of the asked length, one per class of
// symmetric positions, every class present, and only positions the search values near even.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_run.h"
#include "notation.h"
#include "search.h"
#include "symmetry.h"

namespace {

using Key = std::tuple<U64, U64, int>;

constexpr int kStartDiscs = 4;  // each move adds one

Key canonical(const Othello& position) {
  Key key{~U64{0}, ~U64{0}, 0};
  for (int which = 0; which < kSymmetries; ++which) {
    key = std::min(key, {symmetric_board(position.black, which),
                         symmetric_board(position.white, which), position.ply_count & 1});
  }
  return key;
}

// The opening lines of a suite, without comments.
std::vector<std::string> opening_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// The classes of the positions the lines reach, each checked to be `plies` moves deep and reached
// once.
std::set<Key> classes_of(const std::vector<std::string>& lines, int plies) {
  std::set<Key> classes;
  for (const std::string& line : lines) {
    Othello position = kStartPosition;
    EXPECT_EQ(play_move_list(&position, line.c_str()), nullptr) << line;
    EXPECT_EQ(std::popcount(position.black | position.white), kStartDiscs + plies) << line;
    EXPECT_TRUE(classes.insert(canonical(position)).second) << line << " repeats a position";
  }
  return classes;
}

// The classes of all positions `plies` deep, by walking every line.
void all_classes(const Othello& position, int plies, std::set<Key>* classes) {
  if (plies == 0) {
    classes->insert(canonical(position));
    return;
  }
  for (U64 squares = position.legal; squares != 0; squares &= squares - 1) {
    Othello child = position;
    play(&child, std::countr_zero(squares));
    all_classes(child, plies - 1, classes);
  }
}

int value(const Othello& position, int depth) {
  static const auto table = std::make_unique<search::TranspositionTable>();
  search::Limits limits;
  limits.depth = depth;
  return search::best_move(position, limits, table.get()).score;
}

EngineRun openings(const std::vector<std::string>& options) {
  std::vector<std::string> argv = {VESK_OPENINGS};
  argv.insert(argv.end(), options.begin(), options.end());
  return run_program(argv, "");
}

TEST(OpeningSuiteTest, EveryClassOfPositionsOnceAndOnlyTheEvenOnes) {
  constexpr int kPlies = 4;
  std::set<Key> every;
  all_classes(kStartPosition, kPlies, &every);
  const EngineRun all = openings({"--plies", "4", "--depth", "2", "--max-value", "10000"});
  ASSERT_EQ(all.exit_status, 0) << all.err;
  EXPECT_EQ(classes_of(opening_lines(all.out), kPlies), every);

  constexpr int kDepth = 3;
  constexpr int kMaxValue = 64;
  const EngineRun even = openings({"--plies", "4", "--depth", "3", "--max-value", "64"});
  ASSERT_EQ(even.exit_status, 0) << even.err;
  const std::vector<std::string> lines = opening_lines(even.out);
  EXPECT_NE(even.out.find("--plies 4 --depth 3 --max-value 64\n"), std::string::npos) << even.out;
  long near_even = 0;
  for (const std::string& line : opening_lines(all.out)) {
    Othello position = kStartPosition;
    play_move_list(&position, line.c_str());
    near_even += std::abs(value(position, kDepth)) <= kMaxValue;
  }
  EXPECT_EQ(long(lines.size()), near_even);
  EXPECT_GT(near_even, 0);
  for (const std::string& line : lines) {
    Othello position = kStartPosition;
    play_move_list(&position, line.c_str());
    EXPECT_LE(std::abs(value(position, kDepth)), kMaxValue) << line;
  }
}

// The suite in the repository: 8-ply lines, no position twice, and the first ones (a sample, as
// the lines come in hashed order) valued within 64 by the 6-ply search its header names.
TEST(OpeningSuiteTest, ShippedSuiteHoldsWhatItsHeaderSays) {
  std::ifstream file(VESK_OPENINGS_DIR "/balanced-8.txt");
  ASSERT_TRUE(file);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("# Made by: vesk-openings --plies 8 --depth 6 --max-value 64\n"),
            std::string::npos);
  const std::vector<std::string> lines = opening_lines(text.str());
  EXPECT_EQ(classes_of(lines, 8).size(), lines.size());
  constexpr int kSampled = 20;
  for (int i = 0; i < kSampled && i < int(lines.size()); ++i) {
    Othello position = kStartPosition;
    play_move_list(&position, lines[i].c_str());
    EXPECT_LE(std::abs(value(position, 6)), 64) << lines[i];
  }
}

// Options that keep no position give no suite: an error, and nothing on standard output.
TEST(OpeningSuiteTest, NoPositionKeptIsAnErrorAndNoSuite) {
  const EngineRun run = openings({"--plies", "1", "--depth", "2", "--max-value", "0"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("vesk-openings: none of the 1 positions 1 plies from the start is valued "
                         "within 0 of even by the 2-ply search, so there is no suite to write; a "
                         "larger --max-value keeps more\n"),
            std::string::npos)
      << run.err;
}

TEST(OpeningSuiteTest, BadOptionsAreRefusedWithTheUsage) {
  const struct {
    std::vector<std::string> options;
    const char* message;
  } cases[] = {
      {{"--plies", "0"}, "vesk-openings: --plies takes a number from 1 to 10, not '0'\n"},
      {{"--depth"}, "vesk-openings: --depth needs a value (D)\n"},
      {{"--max-value", "-1"},
       "vesk-openings: --max-value takes a number from 0 to 10000, not '-1'\n"},
      {{"8"}, "vesk-openings: takes no arguments besides its options, not '8'\n"},
  };
  for (const auto& c : cases) {
    const EngineRun run = openings(c.options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, std::string(c.message) + "(vesk-openings --help lists the options)\n");
  }
}

// A suite that cannot be written whole is a failure, never a shorter suite with status 0: a
// cut suite's last line would read as a shorter opening.
TEST(OpeningSuiteTest, AFullDiskIsAFailure) {
  const EngineRun run = run_program(
      {"/bin/sh", "-c", std::string(VESK_OPENINGS) + " --plies 4 --depth 1 > /dev/full"}, "");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(
      run.err.find("vesk-openings: cannot write the standard output: No space left on device\n"),
      std::string::npos)
      << run.err;
}

}  // namespace
