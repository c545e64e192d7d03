// vesk-train: weights from nothing that the engine takes, the same on any number of threads; its
// refusals; and on a fixed fixture of games, exact labels and fitted weights with the sign of the
// positions' values, every position counted once, held-out games kept out, and a stopped run
// resumed from its checkpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_run.h"
#include "pattern_eval.h"
#include "reference_search.h"
#include "rules.h"
#include "search.h"
#include "train_labels.h"

namespace {

using reference::exact_value;

// vesk-train from nothing on a few games: weights the engine takes, the same on one thread or two.
TEST(TrainToolTest, FitsTheSameWeightsOnAnyNumberOfThreads) {
  ScratchDir dir;
  const std::string zero = dir.file("zero.weights");
  const EngineRun start = run_program({VESK_TRAIN, "--out", zero}, "");
  ASSERT_EQ(start.exit_status, 0) << start.err;
  const std::string engine = std::string(VESK_BINARY) + " --weights " + zero + " --level ";
  const std::string record = dir.file("games.ggf");
  const EngineRun match = run_program({VESK_MATCH, "--black", engine + "1", "--white", engine + "2",
                                       "--games", "4", "--record", record},
                                      "");
  ASSERT_EQ(match.exit_status, 0) << match.err;

  std::vector<std::string> files;
  for (const char* threads : {"1", "2"}) {
    files.push_back(dir.file(std::string("fit") + threads + ".weights"));
    const EngineRun fit = run_program({VESK_TRAIN, "--exact", "8", "--threads", threads,
                                       "--held-out", "2", "--out", files.back(), record},
                                      "");
    ASSERT_EQ(fit.exit_status, 0) << fit.err;
    EXPECT_TRUE(fit.out.find(" positions from 4 games (") != std::string::npos) << fit.out;
    EXPECT_EQ(lines_starting(fit.out, "   ").size(),
              static_cast<std::size_t>(pattern_eval::kStages))
        << fit.out;
  }
  EXPECT_EQ(read_file(files[0]), read_file(files[1]));
  EXPECT_NE(read_file(files[0]), read_file(zero));
  const EngineRun engine_run = run_program({VESK_BINARY, "--weights", files[0]}, "1 name\n");
  EXPECT_EQ(engine_run.exit_status, 0) << engine_run.err;
  EXPECT_EQ(engine_run.out, "=1 Vesk\n");
}

TEST(TrainToolTest, RefusesBadOptionsAndUnreadableRecords) {
  const struct {
    std::vector<std::string> options;
    std::string error;
  } mistakes[] = {
      {{}, "needs --out FILE"},
      {{"--out"}, "--out needs a value (FILE)"},
      {{"--out", "x", "--depth", "3"}, "--depth takes a number from 4 to 12, not '3'"},
      {{"--out", "x", "--ridge", "0"}, "--ridge takes a number above 0, not '0'"},
      {{"--out", "x", "--threads", "0"}, "--threads takes a number from 1 to 64, not '0'"},
      {{"--out", "x", "--exact", "25"}, "--exact takes a number from 0 to 24, not '25'"},
      {{"--out", "x", "--exact", "99999999999999999999"},
       "--exact takes a number from 0 to 24, not '99999999999999999999'"},
  };
  for (const auto& c : mistakes) {
    std::vector<std::string> argv = {VESK_TRAIN};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.err, "vesk-train: " + c.error + "\n(vesk-train --help lists the options)\n");
  }
  // A record it cannot read, or one without a game, is an error: no weights are written.
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("folder.ggf"));
  write_file(dir.file("empty.ggf"), "");
  write_file(dir.file("text.ggf"), "f5 d6 c3\n");
  const struct {
    std::string record;
    std::string error;
  } records[] = {
      {dir.file("absent.ggf"), quoted(dir.file("absent.ggf")) + ": cannot read it (No such file"},
      {dir.file("folder.ggf"),
       quoted(dir.file("folder.ggf")) + ": it is a directory, not a record"},
      {"/dev/zero", "'/dev/zero': it is a device, not a record"},
      {dir.file("empty.ggf"), quoted(dir.file("empty.ggf")) + ": no game in it"},
      {dir.file("text.ggf"), dir.file("text.ggf") + ":1: "},
  };
  for (const auto& c : records) {
    const EngineRun run = run_program({VESK_TRAIN, "--out", dir.file("w"), c.record}, "");
    EXPECT_EQ(run.exit_status, 1) << c.record;
    EXPECT_TRUE(run.err.starts_with("vesk-train: " + c.error)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("w"))) << c.record;
  }
}

// An output that is an input, or that cannot be written, stops vesk-train before any labelling,
// and the input stays as it was; the paths are compared as files, not as texts.
TEST(TrainToolTest, RefusesOutputsThatAreInputsOrUnwritableBeforeAnyWork) {
  ScratchDir dir;
  const std::string record = dir.file("tr.ggf");
  write_file(record, "not read\n");
  const std::string relative = std::filesystem::relative(record).string();
  const struct {
    std::vector<std::string> options;
    int status;  // 2: a mistake on the command line; 1: a failure to write
    std::string error;
  } cases[] = {
      {{"--out", record, record},
       2,
       "--out " + quoted(record) + " is the same file as the record " + quoted(record)},
      {{"--out", relative, record},
       2,
       "--out " + quoted(relative) + " is the same file as the record " + quoted(record)},
      {{"--out", dir.file("w"), "--labels", dir.file("./w"), record},
       2,
       "--labels " + quoted(dir.file("./w")) + " is the same file as --out " +
           quoted(dir.file("w"))},
      {{"--out", dir.file("./tr.ggf"), "--expert", record},
       2,
       "--out " + quoted(dir.file("./tr.ggf")) + " is the same file as --expert " + quoted(record)},
      {{"--out", dir.file("none/w"), record},
       1,
       "cannot write " + quoted(dir.file("none/w")) + ": No such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {VESK_TRAIN};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_TRUE(run.err.starts_with("vesk-train: " + c.error)) << run.err;
    EXPECT_EQ(read_file(record), "not read\n");
  }
}

// ---------------------------------------------------------------------------------------------
// vesk-train on a fixed fixture: twelve games between levels 1 and 3 with weights of zero.
// ---------------------------------------------------------------------------------------------

const std::string kTrainGames = std::string(VESK_TEST_DATA) + "/train_games.ggf";

struct Training {
  EngineRun run;
  std::string weights;  // the file's bytes
  std::vector<Labelled> labels;
};

Training train(const ScratchDir& dir, const std::string& name, std::vector<std::string> options,
               const std::vector<std::string>& records) {
  const std::string out = dir.file(name + ".weights");
  const std::string labels = dir.file(name + ".labels");
  std::vector<std::string> argv = {VESK_TRAIN, "--out", out, "--labels", labels};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), records.begin(), records.end());
  Training training;
  training.run = run_program(argv, "");
  EXPECT_EQ(training.run.exit_status, 0) << training.run.err;
  training.weights = read_file(out);
  training.labels = read_labels(labels);
  return training;
}

// The games of a record, one a line.
std::vector<std::string> record_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream text(read_file(path));
  for (std::string line; std::getline(text, line);) lines.push_back(line + "\n");
  return lines;
}

// Exact labels are the positions' values, each checked by a plain minimax, and the fitted weights
// score the positions with the sign of their values (a trainer that negated its labels, or fitted
// the other side's view, would fail both).
TEST(TrainToolTest, LabelsAndFittedWeightsHaveTheSignOfTheExactValues) {
  ScratchDir dir;
  const Training fit = train(dir, "fit", {"--exact", "10", "--held-out", "1000"}, {kTrainGames});
  pattern_eval::Weights weights;
  std::string error;
  ASSERT_TRUE(pattern_eval::read_weights_file(dir.file("fit.weights"), &weights, &error)) << error;
  pattern_eval::use_weights(weights);
  int exact = 0;
  int decided = 0;
  int same_sign = 0;
  for (const Labelled& line : fit.labels) {
    if (line.kind != "exact") continue;
    ++exact;
    const Othello position{
        0, 0, false, line.player, line.opponent, legal_moves(line.player, line.opponent)};
    const int value = exact_value(position);
    EXPECT_EQ(line.label, value) << line.game << " " << line.player << " " << line.opponent;
    if (std::abs(value) < 2) continue;
    ++decided;
    const int score = search::evaluate(line.player, line.opponent);
    same_sign += (score > 0) == (value > 0) && score != 0 ? 1 : 0;
  }
  pattern_eval::use_builtin_weights();
  EXPECT_GE(exact, 50) << fit.run.out;
  // The fit is on these very positions: nearly all of them come out on the right side.
  EXPECT_GE(same_sign * 10, decided * 9) << same_sign << " of " << decided;
  EXPECT_TRUE(fit.run.out.find("labels: " + std::to_string(exact) + " exact, ") !=
              std::string::npos)
      << fit.run.out;
}

// The games split into two records (shards) and the same games again under a symmetry of the
// start position, in a third: the same positions, the same labels, the same weights.
TEST(TrainToolTest, CountsEveryPositionOnceAcrossSymmetriesAndRecords) {
  ScratchDir dir;
  const std::vector<std::string> games = record_lines(kTrainGames);
  std::string first_half;
  std::string second_half;
  std::string transposed;
  // Swapping rows and columns keeps the start position: a move's column letter becomes its row.
  const std::regex move(R"(([BW])\[([a-h])([1-8]))");
  for (std::size_t k = 0; k < games.size(); ++k) {
    (k % 2 == 0 ? first_half : second_half) += games[k];
    std::string image;
    auto end = std::sregex_iterator();
    std::size_t done = 0;
    for (auto match = std::sregex_iterator(games[k].begin(), games[k].end(), move); match != end;
         ++match) {
      image += games[k].substr(done, match->position() - done);
      const char column = (*match)[2].str()[0];
      const char row = (*match)[3].str()[0];
      image += (*match)[1].str() + "[" + static_cast<char>('a' + (row - '1')) +
               static_cast<char>('1' + (column - 'a'));
      done = match->position() + match->length();
    }
    transposed += image + games[k].substr(done);
  }
  ASSERT_NE(transposed, read_file(kTrainGames));
  write_file(dir.file("shard-0.ggf"), first_half);
  write_file(dir.file("shard-1.ggf"), second_half);
  write_file(dir.file("transposed.ggf"), transposed);

  const std::vector<std::string> options = {"--exact", "10", "--held-out", "3"};
  const Training whole = train(dir, "whole", options, {kTrainGames});
  const Training pieces =
      train(dir, "pieces", options,
            {dir.file("transposed.ggf"), dir.file("shard-1.ggf"), dir.file("shard-0.ggf")});
  const std::string counted = lines_starting(whole.run.out, "").at(0);
  const std::string positions = counted.substr(0, counted.find(" from "));
  EXPECT_EQ(positions + " from 24 games",
            lines_starting(pieces.run.out, "").at(0).substr(0, positions.size() + 14))
      << pieces.run.out;
  ASSERT_EQ(whole.labels.size(), pieces.labels.size());
  for (std::size_t k = 0; k < whole.labels.size(); ++k) {
    EXPECT_EQ(whole.labels[k].label, pieces.labels[k].label) << k;
    EXPECT_EQ(whole.labels[k].set, pieces.labels[k].set) << k;
  }
  EXPECT_EQ(whole.weights, pieces.weights);
}

// The games held out leave the weights as they are: left out of the records altogether, they
// give the same file byte for byte, and their positions are measured, not fitted.
TEST(TrainToolTest, FitsNoPositionOfAHeldOutGame) {
  ScratchDir dir;
  const std::vector<std::string> options = {"--exact", "10", "--held-out", "2"};
  const Training all = train(dir, "all", options, {kTrainGames});
  std::set<std::string> held_games;
  for (const Labelled& line : all.labels) {
    if (line.set == "held-out") held_games.insert(line.game.substr(line.game.rfind(':') + 1));
  }
  ASSERT_FALSE(held_games.empty()) << all.run.out;
  std::string kept;
  for (const std::string& game : record_lines(kTrainGames)) {
    std::smatch number;
    ASSERT_TRUE(std::regex_search(game, number, std::regex(R"(GN\[(\d+)\])")));
    if (held_games.count(number[1].str()) == 0) kept += game;
  }
  write_file(dir.file("kept.ggf"), kept);
  const Training training_games = train(dir, "kept", options, {dir.file("kept.ggf")});
  EXPECT_EQ(all.weights, training_games.weights) << held_games.size() << " games held out";
  EXPECT_TRUE(all.run.out.find("held out ") != std::string::npos) << all.run.out;
}

// A run stopped while labelling leaves the labels it made in its checkpoint folder; run again, it
// reads them back and fits the same weights as a run never stopped. A line cut short is labelled
// again; labels made with other settings are not used.
TEST(TrainToolTest, ARunStoppedWhileLabellingResumesFromItsCheckpoint) {
  ScratchDir dir;
  const std::vector<std::string> options = {"--exact", "10", "--held-out", "3"};
  const Training plain = train(dir, "plain", options, {kTrainGames});
  const std::string folder = dir.file("checkpoint");
  std::vector<std::string> checkpointed = options;
  checkpointed.insert(checkpointed.end(), {"--checkpoint", folder});
  const std::string first_line = lines_starting(plain.run.out, "").at(0);
  const std::string positions = first_line.substr(0, first_line.find(' '));
  const auto read_from_checkpoint = [&](long read) {
    return std::vector<std::string>{"labels of " + std::to_string(read) + " of " + positions +
                                    " positions read from " + folder};
  };
  const auto stage_file = [&](int stage) {
    return folder + "/stage-" + std::to_string(stage) + ".labels";
  };
  const auto labels_in = [&](int stage) {  // the lines after the header
    const std::string text = read_file(stage_file(stage));
    return static_cast<long>(std::count(text.begin(), text.end(), '\n')) - 1;
  };

  const Training first = train(dir, "first", checkpointed, {kTrainGames});
  EXPECT_EQ(first.weights, plain.weights);
  EXPECT_EQ(lines_starting(first.run.out, "labels of "), read_from_checkpoint(0));

  // As a stop in stage 7 leaves it, once the last label of stage 6 is cut in half.
  constexpr int kStoppedStage = 7;
  long kept = 0;
  for (int stage = 0; stage < kStoppedStage; ++stage) kept += labels_in(stage);
  for (int stage = kStoppedStage; stage < pattern_eval::kStages; ++stage) {
    ASSERT_TRUE(std::filesystem::remove(stage_file(stage))) << stage;
  }
  const std::string last = read_file(stage_file(kStoppedStage - 1));
  ASSERT_GT(labels_in(kStoppedStage - 1), 0);
  write_file(stage_file(kStoppedStage - 1), last.substr(0, last.size() - 20));
  const Training resumed = train(dir, "resumed", checkpointed, {kTrainGames});
  EXPECT_EQ(resumed.weights, plain.weights);
  EXPECT_EQ(lines_starting(resumed.run.out, "labels of "), read_from_checkpoint(kept - 1));
  EXPECT_EQ(read_file(stage_file(kStoppedStage - 1)), last);

  // Other settings label otherwise: nothing of the folder is taken.
  std::vector<std::string> deeper = options;
  deeper.insert(deeper.end(), {"--depth", "5"});
  const Training deeper_plain = train(dir, "deeper-plain", deeper, {kTrainGames});
  deeper.insert(deeper.end(), {"--checkpoint", folder});
  const Training other = train(dir, "other", deeper, {kTrainGames});
  EXPECT_EQ(lines_starting(other.run.out, "labels of "), read_from_checkpoint(0));
  EXPECT_EQ(other.weights, deeper_plain.weights);
  EXPECT_NE(other.weights, plain.weights);
}

}  // namespace
