// vesk-match --ratings through the executable: one rating list from the records of several runs.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine_run.h"
#include "json_reader.h"
#include "run_results.h"

namespace {

// Vesk at `level` under the name "L<level>": deterministic, and stronger at a higher level.
std::vector<std::string> level(int number) {
  // For level 2 this gives --engine name=L2 cmd=<binary> arg=--level arg=2: each word that the
  // engine itself receives needs an arg= of its own.
  return {"--engine", std::string("name=L") + std::to_string(number),
          std::string("cmd=") + VESK_BINARY, "arg=--level",
          std::string("arg=") + std::to_string(number)};
}

// A run of the engines at `levels` with `more` options.
EngineRun play(const std::vector<int>& levels, const std::vector<std::string>& more) {
  std::vector<std::string> argv = {VESK_MATCH};
  for (const int number : levels) {
    // The order of `levels` is the order of the engines on the command line, which matters to a
    // gauntlet: its first engine is the one that meets all the others.
    const std::vector<std::string> words = level(number);
    argv.insert(argv.end(), words.begin(), words.end());
  }
  argv.insert(argv.end(), more.begin(), more.end());
  return run_program(argv, "");
}

// Runs the executable in its --ratings mode over the record `files`, which go straight after the
// flag and ahead of the options in `more`. A failed run isn't checked here; the caller looks at
// exit_status.
EngineRun ratings(const std::vector<std::string>& files, const std::vector<std::string>& more) {
  std::vector<std::string> argv = {VESK_MATCH, "--ratings"};
  argv.insert(argv.end(), files.begin(), files.end());
  argv.insert(argv.end(), more.begin(), more.end());
  return run_program(argv, "");
}

JsonValue json_file(const std::string& path) {
  JsonValue value;
  // EXPECT rather than ASSERT, since a fatal gtest assertion can't be used in a function that
  // returns a value. After a failed read the caller still gets `value` and goes on.
  EXPECT_TRUE(JsonReader::read(read_file(path), &value)) << path;
  return value;
}

// Each engine's rating object by name.
std::map<std::string, JsonValue> ratings_by_name(const JsonValue& results) {
  std::map<std::string, JsonValue> found;
  // Two engines of one name would leave a single entry, the later one, so the size checks in the
  // tests also show that the names are distinct.
  for (const JsonValue& engine : results["engines"].items) found[engine["name"].text] = engine;
  return found;
}

// Plays one round robin that writes both its record and its own results, then rates that record
// alone and compares the two JSON files engine by engine.
TEST(RatingListTest, ASingleTournamentsRecordGivesItsOwnRatings) {
  ScratchDir dir;
  const std::string record = dir.file("round-robin.ggf");
  const std::string own = dir.file("own.json");
  const EngineRun played = play({1, 2, 3}, {"--games", "10", "--record", record, "--results", own});
  ASSERT_EQ(played.exit_status, 0) << played.err;
  const std::string listed = dir.file("list.json");
  const EngineRun run = ratings({record}, {"--results", listed});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::map<std::string, JsonValue> tournament = ratings_by_name(json_file(own));
  const std::map<std::string, JsonValue> list = ratings_by_name(json_file(listed));
  ASSERT_EQ(list.size(), 3u);
  // The same fit, moved as a whole so that the pool's mean is 0.
  double shift = NAN;
  double sum = 0;
  for (const auto& [name, engine] : list) {
    SCOPED_TRACE(name);
    const JsonValue& mine = engine["rating"];
    const JsonValue& theirs = tournament.at(name)["rating"];
    ASSERT_EQ(mine.kind, JsonValue::Kind::kObject);
    ASSERT_EQ(theirs.kind, JsonValue::Kind::kObject);
    ASSERT_TRUE(std::isfinite(mine["elo"].number)) << run.out;
    if (std::isnan(shift)) shift = mine["elo"].number - theirs["elo"].number;
    // The interval's ends must move by the same amount as the rating, so a list that changed an
    // interval's width would fail here.
    for (const char* part : {"elo", "low", "high"}) {
      EXPECT_NEAR(mine[part].number - theirs[part].number, shift, 1e-6) << part;
    }
    for (const char* count : {"games", "wins", "draws", "losses"}) {
      EXPECT_EQ(engine[count].number, tournament.at(name)[count].number) << count;
    }
    sum += mine["elo"].number;
  }
  EXPECT_NEAR(sum, 0, 1e-6);
  // The table shows each engine's games and results as the tournament's standings do.
  const std::map<std::string, std::string> table = summary_standings(run.out);
  const std::map<std::string, std::string> standings = summary_standings(played.out);
  ASSERT_EQ(table.size(), 3u) << run.out;
  for (const auto& [name, line] : standings) {
    // Only the text from the first '|' on is compared, because the ratings ahead of it may differ
    // by the shift.
    EXPECT_EQ(table.at(name).substr(table.at(name).find('|')), line.substr(line.find('|')));
  }
}

// A season: a gauntlet, a match, and a round robin resumed from a shorter run, among Vesk at
// levels 1 to 4, with an engine that only some runs have.
TEST(RatingListTest, AMixedSeasonGivesFiniteRatingsInTheOrderOfTheLevels) {
  ScratchDir dir;
  const std::string gauntlet = dir.file("gauntlet.ggf");
  const std::string match = dir.file("match.ggf");
  const std::string robin = dir.file("robin.ggf");
  const std::string shard = dir.file("shard.ggf");
  // The runs go in this order because the fourth resumes the record that the third began. --games
  // counts per pairing and, on resuming, is the total to reach: robin ends with 8 games a pairing,
  // not 12.
  for (const auto& [levels, options] :
       std::vector<std::pair<std::vector<int>, std::vector<std::string>>>{
           {{2, 1, 3},
            {"--tournament", "gauntlet", "--games", "12", "--record", gauntlet, "--seed", "3"}},
           {{3, 4}, {"--games", "16", "--record", match, "--seed", "5"}},
           {{1, 2, 3, 4}, {"--games", "4", "--record", robin}},
           {{1, 2, 3, 4}, {"--games", "8", "--record", robin, "--resume"}},
           {{1, 2, 3, 4}, {"--games", "8", "--shard", "0/2", "--record", shard}},
       }) {
    const EngineRun played = play(levels, options);
    ASSERT_EQ(played.exit_status, 0) << played.err;
  }
  const std::string json = dir.file("season.json");
  const std::string page = dir.file("season.html");
  const EngineRun run = ratings({gauntlet, match, robin}, {"--results", json, "--report", page});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // The gauntlet's 2 pairings of 12 games give 24, the match 16 and the robin's 6 pairings of 8
  // give 48: 88 in all. The resumed robin counts as one run.
  EXPECT_NE(run.out.find("fitted on all 88 games of 3 runs in 3 files, the pool's mean at 0\n"),
            std::string::npos)
      << run.out;
  const JsonValue season = json_file(json);
  const std::map<std::string, JsonValue> list = ratings_by_name(season);
  ASSERT_EQ(list.size(), 4u);
  // Starts below every finite rating, so level 1 passes the comparison and each later level must
  // be strictly above the one before.
  double previous = -INFINITY;
  double sum = 0;
  for (int number = 1; number <= 4; ++number) {
    const JsonValue& rating = list.at(std::string("L") + std::to_string(number))["rating"];
    SCOPED_TRACE(number);
    ASSERT_EQ(rating.kind, JsonValue::Kind::kObject) << run.out;
    for (const char* part : {"elo", "low", "high"}) {
      EXPECT_TRUE(std::isfinite(rating[part].number)) << part << "\n" << run.out;
    }
    EXPECT_LE(rating["low"].number, rating["elo"].number);
    EXPECT_GE(rating["high"].number, rating["elo"].number);
    EXPECT_GT(rating["elo"].number, previous) << run.out;
    previous = rating["elo"].number;
    sum += rating["elo"].number;
  }
  EXPECT_NEAR(sum, 0, 1e-6);
  EXPECT_EQ(season["games"].number, 88);
  // L4 missed the gauntlet: it has the 16 games of the match and 8 against each of three opponents
  // in the robin.
  EXPECT_EQ(list.at("L4")["games"].number, 16 + 24);
  EXPECT_NE(read_file(page).find("\"kind\":\"ratings\""), std::string::npos);

  // A game in two records is refused as a merge refuses it, whatever else the records hold.
  const EngineRun twice = ratings({gauntlet, robin, shard}, {});
  EXPECT_EQ(twice.exit_status, 1);
  // The shard replays part of the robin's schedule with the same engines, so game 1 is in both.
  // The message names the files in the order given.
  EXPECT_NE(twice.err.find("game 1 appears twice: in " + robin + " and " + shard),
            std::string::npos)
      << twice.err;
  // An option for playing games doesn't go with --ratings, and gives exit status 2, where records
  // that can't be combined give 1.
  EXPECT_EQ(run_program({VESK_MATCH, "--ratings", match, "--games", "2"}, "").exit_status, 2);
}

}  // namespace
