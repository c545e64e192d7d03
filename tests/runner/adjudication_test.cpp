// Games adjudicated by the solver, through the runner's executable: they end with the result the
// engines reach when they play the game out perfectly, and their records resume and merge.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "engine_run.h"
#include "json_reader.h"
#include "record.h"
#include "rules.h"
#include "run_results.h"

namespace {

// Vesk solves exactly from 4 + 2 * level empty squares: at levels 2 and 3 both engines play
// perfectly from 8 empty squares on, so adjudicating there must change no result.
constexpr int kEmpties = 8;
// Level 3 solves from 4 + 2 * 3 = 10 empty squares and level 2 from 4 + 2 * 2 = 8, so 8 is the
// highest count at which both are exact. Raising kEmpties or lowering a level would let the
// played-out games differ from the adjudicated ones.
const std::vector<std::string> kEngines = {"--black", std::string(VESK_BINARY) + " --level 3",
                                           "--white", std::string(VESK_BINARY) + " --level 2"};

// `games` is the size of the whole match, also for a run that resumes or plays one shard; `more`
// holds the options that set the runs of a test apart.
std::vector<std::string> match(long games, const std::vector<std::string>& more) {
  std::vector<std::string> argv = {VESK_MATCH, "--games", std::to_string(games)};
  argv.insert(argv.end(), kEngines.begin(), kEngines.end());
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

// No square is in both colours' sets, so the bits of their union are the occupied squares: 4 at
// the start, which leaves 60.
int empty_squares(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

// The lines of a summary that give the results: engine A's (B's mirror them), the pairs' and the
// Elo; not the lines that name the engines' commands.
std::vector<std::string> result_lines(const std::string& out) {
  std::vector<std::string> lines;
  for (const std::string& line : lines_starting(out, "A: ")) {
    // Both the results and the engine's command can follow "A: "; only the results begin with a
    // digit, as in "A: 3 wins". The cast is needed because isdigit is undefined for a negative
    // char.
    if (std::isdigit(static_cast<unsigned char>(line[3]))) lines.push_back(line);
  }
  // The prefixes are searched in a fixed order, so the lists from two summaries can be compared
  // element by element.
  for (const char* prefix : {"pairs: ", "Elo of "}) {
    const std::vector<std::string> found = lines_starting(out, prefix);
    lines.insert(lines.end(), found.begin(), found.end());
  }
  return lines;
}

TEST(AdjudicationTest, AdjudicatedGamesEndAsTheEnginesPlayThemOut) {
  ScratchDir dir;
  constexpr long kGames = 16;
  const std::string played_record = dir.file("played.ggf");
  const std::string judged_record = dir.file("judged.ggf");
  const std::string json = dir.file("judged.json");
  const EngineRun played = run_program(match(kGames, {"--record", played_record}), "");
  ASSERT_EQ(played.exit_status, 0) << played.err;
  // Two games at a time may finish in any order, so the games are matched by number below and not
  // by their place in the file.
  const EngineRun judged =
      run_program(match(kGames, {"--adjudicate", std::to_string(kEmpties), "--concurrency", "2",
                                 "--record", judged_record, "--results", json}),
                  "");
  ASSERT_EQ(judged.exit_status, 0) << judged.err;
  const std::map<long, GameRecord> played_games = checked_records(played_record);
  const std::map<long, GameRecord> judged_games = checked_records(judged_record);
  ASSERT_EQ(played_games.size(), static_cast<std::size_t>(kGames));
  ASSERT_EQ(judged_games.size(), played_games.size());
  long adjudicated = 0;
  for (const auto& [number, game] : played_games) {
    SCOPED_TRACE(number);
    const GameRecord& judged_game = judged_games.at(number);
    // The judged game has fewer moves, but its difference must already be the one the full game
    // ended with.
    EXPECT_EQ(judged_game.difference, game.difference);
    // The adjudicated game stops at the first position with few enough empty squares.
    Othello position = kStartPosition;
    std::size_t stop = 0;
    // Replays the full game to find where the judged one should have stopped. The loop ends at the
    // first position with 8 or fewer empty squares, or when the moves run out because the game
    // ended earlier.
    while (stop < game.moves.size() && empty_squares(position) > kEmpties) {
      play(&position, game.moves[stop++]);
    }
    // A game that is over at this point, even with exactly 8 empty squares, has nothing left to
    // solve: it must keep all its moves and not be marked as adjudicated.
    const bool reached = !position.game_over;
    EXPECT_EQ(judged_game.adjudicated, reached);
    EXPECT_EQ(judged_game.moves,
              reached ? MoveList(game.moves.begin(), game.moves.begin() + static_cast<long>(stop))
                      : game.moves);
    if (reached) {
      ++adjudicated;
      EXPECT_EQ(judged_game.reason.rfind("adjudicated at " + std::to_string(kEmpties) +
                                             " empty squares: perfect play from there ends ",
                                         0),
                0u)
          << judged_game.reason;
    }
  }
  // Without this the test could pass with hardly a game adjudicated; more than 8 of the 16 must
  // be.
  EXPECT_GT(adjudicated, kGames / 2);
  EXPECT_EQ(result_lines(judged.out), result_lines(played.out)) << judged.out;
  EXPECT_NE(judged.out.find("adjudicated: " + std::to_string(adjudicated) + " of " +
                            std::to_string(kGames) + " games, perfect play's result from " +
                            std::to_string(kEmpties) + " empty squares\n"),
            std::string::npos)
      << judged.out;
  EXPECT_EQ(played.out.find("adjudicated"), std::string::npos) << played.out;
  JsonValue value;
  ASSERT_TRUE(JsonReader::read(read_file(json), &value));
  EXPECT_EQ(value["adjudicated"].number, adjudicated);
  EXPECT_EQ(value["adjudicate_empties"].number, kEmpties);
  // Both engines play in each game of a two-engine match, so engine A's count equals the total.
  EXPECT_EQ(value["engines"][0]["adjudicated"].number, adjudicated);
}

TEST(AdjudicationTest, AdjudicatedRecordsResumeAndMerge) {
  ScratchDir dir;
  constexpr long kGames = 8;
  const std::vector<std::string> adjudicate = {"--adjudicate", std::to_string(kEmpties)};
  const auto with = [&adjudicate](std::vector<std::string> more) {
    more.insert(more.end(), adjudicate.begin(), adjudicate.end());
    return more;
  };
  const std::string whole = dir.file("whole.ggf");
  const EngineRun played = run_program(match(kGames, with({"--record", whole})), "");
  ASSERT_EQ(played.exit_status, 0) << played.err;
  const std::map<long, GameRecord> whole_games = checked_records(whole);
  // An ASSERT in a lambda returns from the lambda only, so the test carries on after a failure
  // here. The sizes are compared first; at() would throw for a number that the whole run lacks.
  const auto same_games = [&whole_games](const std::string& path) {
    const std::map<long, GameRecord> games = checked_records(path);
    ASSERT_EQ(games.size(), whole_games.size());
    for (const auto& [number, game] : games) {
      SCOPED_TRACE(number);
      const GameRecord& expected = whole_games.at(number);
      EXPECT_EQ(game.moves, expected.moves);
      EXPECT_EQ(game.difference, expected.difference);
      EXPECT_EQ(game.adjudicated, expected.adjudicated);
      EXPECT_EQ(game.reason, expected.reason);
    }
  };

  // A run of half the games resumed to all of them.
  const std::string resumed = dir.file("resumed.ggf");
  // Plays 4 games; the resumed run then asks for 8 in all, not 8 more, and so plays the other 4.
  ASSERT_EQ(run_program(match(kGames / 2, with({"--record", resumed})), "").exit_status, 0);
  const EngineRun more = run_program(match(kGames, with({"--record", resumed, "--resume"})), "");
  ASSERT_EQ(more.exit_status, 0) << more.err;
  EXPECT_NE(more.out.find("resumed: 4 games already played"), std::string::npos) << more.out;
  EXPECT_EQ(result_lines(more.out), result_lines(played.out));
  same_games(resumed);

  // Shards merged.
  std::vector<std::string> argv = {VESK_MATCH, "--merge"};
  for (const char* shard : {"0/2", "1/2"}) {
    // Only the digit before the slash goes into the file name, since a slash would name a folder.
    const std::string path = dir.file(std::string("shard-") + shard[0] + ".ggf");
    const EngineRun part =
        run_program(match(kGames, with({"--shard", shard, "--record", path})), "");
    ASSERT_EQ(part.exit_status, 0) << part.err;
    argv.push_back(path);
  }
  // The merge is given neither engines nor --adjudicate, so its results and its adjudication line
  // have to come from the records alone.
  const EngineRun merged = run_program(argv, "");
  ASSERT_EQ(merged.exit_status, 0) << merged.err;
  EXPECT_EQ(result_lines(merged.out), result_lines(played.out));
  // Needed before the comparison below, which would also hold if both summaries lacked the line
  // and both lists were empty.
  EXPECT_NE(merged.out.find("adjudicated: "), std::string::npos) << merged.out;
  EXPECT_EQ(lines_starting(merged.out, "adjudicated: "),
            lines_starting(played.out, "adjudicated: "));

  // Games adjudicated elsewhere, or not at all, are another run.
  const std::pair<std::vector<std::string>, std::string> others[] = {
      {{"--adjudicate", "10"},
       "its adjudication is 'at 8 empty squares', this run's 'at 10 empty "
       "squares'"},
      {{}, "its adjudication is 'at 8 empty squares', this run's 'none'"},
  };
  // Both cases resume the same file, so the second also relies on the first refusal having left
  // the record as it was. All 8 games are already in it, and a run with other settings must still
  // be refused.
  for (const auto& [options, message] : others) {
    std::vector<std::string> other = options;
    other.insert(other.end(), {"--record", whole, "--resume"});
    const EngineRun refused = run_program(match(kGames, other), "");
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find(message), std::string::npos) << refused.err;
  }
}

}  // namespace
