// Expert game lists (one game a line, as wthor-games.txt): the reader replays every game and
// refuses a line that is no game, and vesk-train fits their positions as it fits a record's,
// holding games out by their moves and reporting the held-out errors of each source apart.
#include "expert_games.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_run.h"
#include "file_reader.h"
#include "reference_search.h"
#include "rules.h"
#include "train_labels.h"

namespace {

const std::string kExpertGames = std::string(VESK_TEST_DATA) + "/expert_games.txt";
const std::string kTrainGames = std::string(VESK_TEST_DATA) + "/train_games.ggf";

// Twelve games of the archive: the first with two passes near its end, one stopped by a
// resignation (`cut`), one whose recorded draw the archive flags.
TEST(ExpertGamesTest, ReplaysEveryGameWithThePassesItImplies) {
  std::vector<ExpertGame> games;
  std::string error;
  ASSERT_TRUE(read_expert_games(read_file(kExpertGames), "f", &games, &error)) << error;
  ASSERT_EQ(games.size(), 12u);
  for (const ExpertGame& game : games) {
    // Replaying the list with its passes reaches the end exactly when the game is finished.
    Othello position = kStartPosition;
    int squares = 0;
    for (const int move : game.moves) {
      ASSERT_NE(play(&position, move), MoveResult::kRefused) << game.line;
      squares += move == kPass ? 0 : 1;
    }
    EXPECT_EQ(position.game_over, game.finished) << game.line;
    if (game.finished && game.line != 12) {
      EXPECT_EQ(game.recorded_black - game.recorded_white, final_disc_difference(position));
    }
    EXPECT_EQ(squares, game.line == 11   ? 47
                       : game.line == 12 ? 58
                       : game.line == 9  ? 59
                                         : 60)
        << game.line;
  }
  const ExpertGame& first = games[0];
  EXPECT_EQ(first.year, 1977);
  EXPECT_EQ(first.recorded_black, 34);
  EXPECT_EQ(first.recorded_white, 30);
  ASSERT_EQ(first.moves.size(), 62u);
  for (std::size_t k = 0; k < first.moves.size(); ++k) {
    EXPECT_EQ(first.moves[k] == kPass, k == 53 || k == 57) << k;
  }
  EXPECT_FALSE(games[10].finished);
  EXPECT_EQ(games[10].recorded_white, 64);
}

TEST(ExpertGamesTest, RefusesALineThatIsNoGameNamingItsLine) {
  const std::string good = "1990 f5d6c3 3-2 cut\n\n";  // a blank line is skipped, yet counted
  const struct {
    std::string line;
    std::string error;
  } cases[] = {
      {"1990 f5d6c3 3-2", "not YEAR MOVES B-W STATE"},
      {"1990 f5d6c3 3-2 cut more", "not YEAR MOVES B-W STATE"},
      {"year f5d6c3 3-2 cut", "no year: year"},
      {"1990 f5d6c3 3 cut", "no disc count B-W: 3"},
      {"1990 f5d6c3 60-40 cut", "no disc count B-W: 60-40"},
      {"1990 f5d6c3x 3-2 cut", "the moves are not two characters each"},
      {"1990 f5d6a1 3-2 cut", "move 3 (a1) is not a legal square"},
      {"1990 f5d6z9 3-2 cut", "move 3 (z9) is not a legal square"},
      {"1990 f5d6c3 3-2 end", "the state end does not fit the moves (a game not finished)"},
      {"1990 f5d6c3 3-2 won", "no state (end, end-recorded-differs or cut): won"},
      {"1990 f5d6c3 3-2 end-recorded-differs",
       "the state end-recorded-differs does not fit the moves (a game not finished)"},
  };
  for (const auto& c : cases) {
    std::vector<ExpertGame> games;
    std::string error;
    EXPECT_FALSE(read_expert_games(good + c.line + "\n", "list.txt", &games, &error)) << c.line;
    EXPECT_EQ(error, "list.txt:3: " + c.error);
    EXPECT_TRUE(games.empty()) << c.line;
  }
  // A finished game: `end` with any other count, and `cut`, are refused; the recorded count
  // differs from the real one (the first game ended 34-30).
  std::string first;
  std::getline(std::istringstream(read_file(kExpertGames)), first);
  const std::string moves = first.substr(5, first.find(' ', 5) - 5);
  for (const auto& [tail, error] :
       {std::pair<std::string, std::string>{
            " 33-31 end", "the recorded discs 33-31 are not the final count 34-30"},
        {" 34-30 cut", "the state cut does not fit the moves (a finished game)"}}) {
    std::vector<ExpertGame> games;
    std::string message;
    EXPECT_FALSE(read_expert_games("1977 " + moves + tail, "f", &games, &message));
    EXPECT_EQ(message, "f:1: " + error);
  }
  std::vector<ExpertGame> games;
  std::string error;
  EXPECT_TRUE(
      read_expert_games("1977 " + moves + " 33-31 end-recorded-differs\n", "f", &games, &error))
      << error;
}

// ---------------------------------------------------------------------------------------------
// vesk-train --expert
// ---------------------------------------------------------------------------------------------

struct Fit {
  EngineRun run;
  std::string weights;
  std::vector<Labelled> labels;
};

Fit fit(const ScratchDir& dir, const std::string& name, const std::vector<std::string>& inputs) {
  const std::string out = dir.file(name + ".weights");
  std::vector<std::string> argv = {VESK_TRAIN, "--out", out,          "--labels", dir.file(name),
                                   "--exact",  "10",    "--held-out", "3"};
  argv.insert(argv.end(), inputs.begin(), inputs.end());
  Fit result;
  result.run = run_program(argv, "");
  EXPECT_EQ(result.run.exit_status, 0) << result.run.err;
  result.weights = read_file(out);
  result.labels = read_labels(dir.file(name));
  return result;
}

// The number in a report line "  NAME   N positions, ...".
long positions_in(const std::string& report, const std::string& name) {
  const std::size_t at = report.find("  " + name + " ");
  if (at == std::string::npos) return -1;
  return std::stol(report.substr(at + name.size() + 2));
}

// Exact labels are the positions' values by a plain minimax; the held-out games are never
// fitted (left out of the list, they change no weight); and the report counts the held-out
// positions of each source apart.
TEST(ExpertTrainingTest, LabelsExpertPositionsAndHoldsGamesOutByTheirMoves) {
  ScratchDir dir;
  const Fit all = fit(dir, "all", {"--expert", kExpertGames});
  EXPECT_TRUE(all.run.out.find(" positions from 12 games (") != std::string::npos) << all.run.out;
  int exact = 0;
  std::set<std::string> held_games;
  for (const Labelled& label : all.labels) {
    EXPECT_TRUE(label.game.starts_with(kExpertGames + ":")) << label.game;
    if (label.set == "held-out") held_games.insert(label.game);
    if (label.kind != "exact") continue;
    ++exact;
    const Othello position{
        0, 0, false, label.player, label.opponent, legal_moves(label.player, label.opponent)};
    EXPECT_EQ(label.label, reference::minimax(position)) << label.game << " " << label.empties;
  }
  EXPECT_GE(exact, 100);
  ASSERT_FALSE(held_games.empty());
  EXPECT_EQ(positions_in(all.run.out, "held out, expert"), positions_in(all.run.out, "held out"));

  std::string kept;
  std::istringstream lines(read_file(kExpertGames));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (held_games.count(kExpertGames + ":" + std::to_string(number)) == 0) kept += line + "\n";
  }
  write_file(dir.file("kept.txt"), kept);
  const Fit training = fit(dir, "kept", {"--expert", dir.file("kept.txt")});
  EXPECT_EQ(training.weights, all.weights) << held_games.size() << " games held out";

  // With a record beside the list, each source's held-out positions are counted apart.
  const Fit both = fit(dir, "both", {"--expert", kExpertGames, kTrainGames});
  long from_records = 0;
  long from_list = 0;
  for (const Labelled& label : both.labels) {
    if (label.set != "held-out") continue;
    (label.game.starts_with(kTrainGames) ? from_records : from_list) += 1;
  }
  EXPECT_GT(from_records, 0);
  EXPECT_EQ(positions_in(both.run.out, "held out, records"), from_records) << both.run.out;
  EXPECT_EQ(positions_in(both.run.out, "held out, expert"), from_list) << both.run.out;
  EXPECT_EQ(positions_in(both.run.out, "held out"), from_records + from_list);
}

TEST(ExpertTrainingTest, RefusesAListItCannotRead) {
  ScratchDir dir;
  write_file(dir.file("bad.txt"), read_file(kExpertGames) + "2000 f5f5 1-1 cut\n");
  write_file(dir.file("empty.txt"), "\n");
  std::filesystem::create_directory(dir.file("folder"));
  const struct {
    std::string list;
    std::string error;
  } cases[] = {
      {dir.file("absent.txt"),
       io::shown_path(dir.file("absent.txt")) + ": cannot read it (No such file"},
      {dir.file("folder"),
       io::shown_path(dir.file("folder")) + ": it is a directory, not an expert game list\n"},
      {dir.file("bad.txt"), dir.file("bad.txt") + ":13: move 2 (f5) is not a legal square\n"},
      {dir.file("empty.txt"), io::shown_path(dir.file("empty.txt")) + ": no game in it\n"},
  };
  for (const auto& c : cases) {
    const EngineRun run =
        run_program({VESK_TRAIN, "--out", dir.file("w"), "--expert", c.list, kTrainGames}, "");
    EXPECT_EQ(run.exit_status, 1) << c.list;
    EXPECT_TRUE(run.err.starts_with("vesk-train: " + c.error)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("w"))) << c.list;
  }
}

}  // namespace
