// The pattern evaluation: symmetric and antisymmetric under any weights, the very sum that
// vesk-train fits, the weights file and its refusals, and --weights of the real executables.
#include "pattern_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_run.h"
#include "move_choice.h"

namespace {

using pattern_eval::Weights;

int evaluate(U64 player, U64 opponent) {
  return pattern_eval::evaluate(player, opponent, legal_moves(player, opponent),
                                legal_moves(opponent, player));
}

// Every position (player, opponent) of seeded random games: every stage, passes included.
std::vector<std::pair<U64, U64>> game_positions(int games, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::pair<U64, U64>> positions;
  for (int game = 0; game < games; ++game) {
    Othello position = kStartPosition;
    while (!position.game_over) {
      positions.emplace_back(player_discs(position), opponent_discs(position));
      play(&position, must_pass(position) ? kPass : random_square(position.legal, random));
    }
  }
  return positions;
}

Weights random_weights(unsigned seed) {
  constexpr int kLargest = 1000;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(-kLargest, kLargest);
  Weights weights;
  weights.values.resize(static_cast<std::size_t>(pattern_eval::kStages) *
                        pattern_eval::Layout::get().weights_per_stage());
  for (std::int16_t& weight : weights.values) weight = static_cast<std::int16_t>(value(random));
  return weights;
}

// Weights of random values in use, so that no property holds by luck of the trained ones.
class RandomWeightsTest : public ::testing::Test {
 protected:
  void SetUp() override { pattern_eval::use_weights(weights_); }
  void TearDown() override { pattern_eval::use_builtin_weights(); }
  const Weights weights_ = random_weights(7);
};

TEST_F(RandomWeightsTest, SymmetriesScoreAlikeAndSwappingTheSidesNegates) {
  for (const auto& [player, opponent] : game_positions(30, 1)) {
    SCOPED_TRACE(::testing::Message() << "player " << player << ", opponent " << opponent);
    const int value = evaluate(player, opponent);
    EXPECT_EQ(evaluate(opponent, player), -value);
    for (int which = 1; which < kSymmetries; ++which) {
      EXPECT_EQ(evaluate(symmetric_board(player, which), symmetric_board(opponent, which)), value)
          << "symmetry " << which;
    }
  }
}

// The trainer fits the weights to the features read square by square; the engine reads the
// patterns from packed bits. Both must give the same score.
TEST_F(RandomWeightsTest, TheEngineScoresTheSumTheTrainerFits) {
  const int per_stage = pattern_eval::Layout::get().weights_per_stage();
  for (const auto& [player, opponent] : game_positions(30, 2)) {
    const pattern_eval::Features features = pattern_eval::features(player, opponent);
    ASSERT_EQ(features.stage, pattern_eval::stage_of(std::popcount(~(player | opponent))));
    int sum = 0;
    for (const auto& [index, count] : features.counts) {
      sum += count * weights_.values[static_cast<std::size_t>(features.stage) * per_stage + index];
    }
    EXPECT_EQ(evaluate(player, opponent),
              std::clamp(sum, -pattern_eval::kMaxScore, pattern_eval::kMaxScore))
        << "player " << player << ", opponent " << opponent;
  }
}

TEST(StageTest, StagesSpanTheGameInEqualSteps) {
  EXPECT_EQ(pattern_eval::stage_of(0), 0);
  EXPECT_EQ(pattern_eval::stage_of(pattern_eval::kStageWidth), 0);
  EXPECT_EQ(pattern_eval::stage_of(pattern_eval::kStageWidth + 1), 1);
  EXPECT_EQ(pattern_eval::stage_of(kSquareCount - 4), pattern_eval::kStages - 1);
}

// ---------------------------------------------------------------------------------------------
// The weights file
// ---------------------------------------------------------------------------------------------

// Writes a new checksum over a changed file, so that only the change itself is refused.
std::string resealed(std::string bytes) {
  constexpr std::size_t kWord = 4;
  std::uint32_t hash = 0x811C9DC5;
  for (std::size_t k = 0; k + kWord < bytes.size(); ++k) {
    hash = (hash ^ static_cast<unsigned char>(bytes[k])) * 0x01000193;
  }
  for (std::size_t k = 0; k < kWord; ++k) {
    bytes[bytes.size() - kWord + k] = static_cast<char>(hash >> (8 * k));
  }
  return bytes;
}

// The file with the digest of another layout (04030201), sealed anew.
std::string for_another_layout(const std::string& bytes) {
  constexpr std::size_t kDigestAt = 8;  // after the magic word
  return resealed(bytes.substr(0, kDigestAt) + "\x01\x02\x03\x04" + bytes.substr(kDigestAt + 4));
}

// The first half of the file, sealed anew: whole in its checksum, short of its weights.
std::string cut_short_and_resealed(const std::string& bytes) {
  return resealed(bytes.substr(0, bytes.size() / 2) + "seal");
}

TEST(WeightsFileTest, ReadsBackWhatItWroteAndRefusesAnyOtherFile) {
  const Weights weights = random_weights(3);
  const std::string bytes = pattern_eval::encode_weights(weights);
  Weights read;
  std::string error;
  ASSERT_TRUE(pattern_eval::decode_weights(bytes, &read, &error)) << error;
  EXPECT_EQ(read.values, weights.values);

  const std::size_t checksum_at = bytes.size() - 4;
  std::string other_magic = bytes;
  other_magic[0] = 'X';
  const struct {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty", "", "not a Vesk evaluation weights file"},
      {"another magic word", other_magic, "not a Vesk evaluation weights file"},
      {"cut short", bytes.substr(0, bytes.size() / 2),
       "damaged: its checksum does not match (cut short or changed)"},
      {"a changed byte", bytes.substr(0, 100) + '\x7f' + bytes.substr(101),
       "damaged: its checksum does not match (cut short or changed)"},
      {"another layout", for_another_layout(bytes),
       "made for another evaluation layout (04030201; this engine: "},
      {"a byte after the weights",
       resealed(bytes.substr(0, checksum_at) + '\x00' + bytes.substr(checksum_at)),
       "malformed: bytes after the last weight"},
      {"cut short, checksum made anew", cut_short_and_resealed(bytes),
       "malformed: a weight is cut short"},
  };
  for (const auto& c : cases) {
    std::string refusal;
    EXPECT_FALSE(pattern_eval::decode_weights(c.bytes, &read, &refusal)) << c.what;
    EXPECT_TRUE(refusal.starts_with(c.error)) << c.what << ": " << refusal;
  }
}

// ---------------------------------------------------------------------------------------------
// The executables
// ---------------------------------------------------------------------------------------------

// A whole game of the GTP engine against itself at level 2, as its answers.
std::string self_play(const std::vector<std::string>& options,
                      const std::string& binary = VESK_BINARY) {
  std::vector<std::string> argv = {binary, "--gtp", "--level", "2"};
  argv.insert(argv.end(), options.begin(), options.end());
  std::string input;
  for (int move = 0; move < kSquareCount / 2 + 2; ++move) input += "genmove b\ngenmove w\n";
  const EngineRun run = run_program(argv, input + "showboard\n");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

TEST(WeightsOptionTest, TheShippedFileIsTheBuiltInSetAndAnotherFileTakesItsPlace) {
  ScratchDir dir;
  const std::string built_in = self_play({});
  EXPECT_NE(built_in.find("game over"), std::string::npos) << built_in;
  EXPECT_EQ(self_play({"--weights", VESK_WEIGHTS}), built_in);
  // The built-in set goes wherever the executable goes.
  const std::string moved = dir.file("vesk");
  std::filesystem::copy_file(VESK_BINARY, moved);
  EXPECT_EQ(self_play({}, moved), built_in);
  write_file(dir.file("zero.weights"), pattern_eval::encode_weights({std::vector<std::int16_t>(
                                           random_weights(1).values.size(), 0)}));
  EXPECT_NE(self_play({"--weights", dir.file("zero.weights")}), built_in);
}

// The solver and the fitter of the selectivity statistics search with the weights given too: the
// shipped file is the built-in set, other weights order the solver's moves otherwise (the same
// exact values, another tree) and fit other statistics.
TEST(WeightsOptionTest, TheSolverAndTheStatisticsFitterTakeWeights) {
  ScratchDir dir;
  write_file(dir.file("zero.weights"), pattern_eval::encode_weights({std::vector<std::int16_t>(
                                           random_weights(1).values.size(), 0)}));
  const std::string problems = std::string(VESK_TEST_DATA) + "/endgame.obf";
  const auto solve = [&](std::vector<std::string> weights) {
    std::vector<std::string> argv = {VESK_SOLVE, "--threads", "1", "--hash", "4"};
    argv.insert(argv.end(), weights.begin(), weights.end());
    argv.push_back(problems);
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_NE(run.out.find(" 0 wrong scores, 0 wrong moves, "), std::string::npos) << run.out;
    // The total line, up to the time.
    const std::size_t total = run.out.rfind(" positions, ");
    return run.out.substr(total, run.out.find(" nodes, ", total) - total);
  };
  const std::string built_in = solve({});
  EXPECT_EQ(solve({"--weights", VESK_WEIGHTS}), built_in);
  EXPECT_NE(solve({"--weights", dir.file("zero.weights")}), built_in);

  const auto fit = [&](const std::string& name, std::vector<std::string> weights) {
    std::vector<std::string> argv = {VESK_MPC, "--games",         "32", "--depth",
                                     "3",      "--solve-empties", "10"};
    argv.insert(argv.end(), weights.begin(), weights.end());
    argv.push_back(dir.file(name));
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    // The fits, without the comment that says how they were made.
    std::istringstream text(read_file(dir.file(name)));
    std::string fits;
    for (std::string line; std::getline(text, line);) {
      if (!line.starts_with("#")) fits += line + "\n";
    }
    return fits;
  };
  write_file(dir.file("random.weights"), pattern_eval::encode_weights(random_weights(1)));
  const std::string fitted = fit("built-in.mpc", {});
  EXPECT_EQ(fit("shipped.mpc", {"--weights", VESK_WEIGHTS}), fitted);
  EXPECT_NE(fit("random.mpc", {"--weights", dir.file("random.weights")}), fitted);
}

TEST(WeightsOptionTest, RefusesAFileItCannotUse) {
  ScratchDir dir;
  write_file(dir.file("text.weights"), "f5 d6 c3\n");
  write_file(dir.file("empty.weights"), "");
  std::filesystem::create_directory(dir.file("folder.weights"));
  // Read no further than the longest weights file, as an endless device would be.
  write_file(dir.file("long.weights"), std::string(pattern_eval::longest_weights_file() + 1, '\0'));
  const std::string bytes = read_file(VESK_WEIGHTS);
  write_file(dir.file("cut.weights"), bytes.substr(0, bytes.size() - 1));
  write_file(dir.file("layout.weights"), for_another_layout(bytes));
  write_file(dir.file("short.weights"), cut_short_and_resealed(bytes));
  char layout_error[96];
  std::snprintf(layout_error, sizeof layout_error,
                "made for another evaluation layout (04030201; this engine: %08x)",
                pattern_eval::Layout::get().digest());
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {dir.file("absent.weights"), "cannot read it"},
      {dir.file("folder.weights"), "cannot read it (Is a directory)"},
      {dir.file("empty.weights"), "not a Vesk evaluation weights file"},
      {dir.file("long.weights"), "too long for a weights file"},
      {dir.file("text.weights"), "not a Vesk evaluation weights file"},
      {dir.file("cut.weights"), "damaged: its checksum does not match (cut short or changed)"},
      {dir.file("layout.weights"), layout_error},
      {dir.file("short.weights"), "malformed: a weight is cut short"},
  };
  const std::string problems = std::string(VESK_TEST_DATA) + "/endgame.obf";
  for (const auto& c : cases) {
    const struct {
      const char* name;
      std::vector<std::string> argv;
    } runs[] = {
        {"vesk", {VESK_BINARY, "--weights", c.path}},
        {"vesk", {VESK_BINARY, "--level", "3", "--weights", c.path}},
        {"vesk", {VESK_BINARY, "--gtp", "--weights", c.path}},
        {"vesk", {VESK_BINARY, "--weights", c.path, "--nboard"}},
        {"vesk-solve", {VESK_SOLVE, "--weights", c.path, problems}},
        {"vesk-mpc", {VESK_MPC, "--weights", c.path, dir.file("out.mpc")}},
    };
    for (const auto& run_of : runs) {
      const EngineRun run = run_program(run_of.argv, "1 name\n");
      EXPECT_EQ(run.exit_status, 1) << run_of.name << " " << c.path;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err,
                std::string(run_of.name) + ": --weights " + c.path + ": " + c.error + "\n");
    }
  }
  const EngineRun missing = run_program({VESK_BINARY, "--weights"}, "");
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err, "vesk: --weights needs a value (FILE)\n(vesk --help lists the options)\n");
}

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
  for (const std::vector<std::string>& options :
       std::vector<std::vector<std::string>>{{},
                                             {"--out"},
                                             {"--out", "x", "--depth", "3"},
                                             {"--out", "x", "--ridge", "0"},
                                             {"--out", "x", "--threads", "0"},
                                             {"--out", "x", "--exact", "25"}}) {
    std::vector<std::string> argv = {VESK_TRAIN};
    argv.insert(argv.end(), options.begin(), options.end());
    const EngineRun run = run_program(argv, "");
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_TRUE(run.err.starts_with("usage: vesk-train --out FILE")) << run.err;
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
      {dir.file("absent.ggf"), "cannot read " + dir.file("absent.ggf") + " (No such file"},
      {dir.file("folder.ggf"), "cannot read " + dir.file("folder.ggf") + " (Is a directory)"},
      {dir.file("empty.ggf"), dir.file("empty.ggf") + ": no game in it"},
      {dir.file("text.ggf"), dir.file("text.ggf") + ":1: "},
  };
  for (const auto& c : records) {
    const EngineRun run = run_program({VESK_TRAIN, "--out", dir.file("w"), c.record}, "");
    EXPECT_EQ(run.exit_status, 1) << c.record;
    EXPECT_TRUE(run.err.starts_with("vesk-train: " + c.error)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("w"))) << c.record;
  }
}

// ---------------------------------------------------------------------------------------------
// vesk-train on a fixed fixture: twelve games between levels 1 and 3 with weights of zero.
// ---------------------------------------------------------------------------------------------

const std::string kTrainGames = std::string(VESK_TEST_DATA) + "/train_games.ggf";

// The value for the side to move by trying every line to the end.
int exact_value(const Othello& position) {
  if (position.game_over) {
    const int black_ahead = final_disc_difference(position);
    return (position.ply_count & 1) ? -black_ahead : black_ahead;
  }
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    return -exact_value(after);
  }
  int best = -kSquareCount;
  for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
    Othello after = position;
    play(&after, std::countr_zero(moves));
    best = std::max(best, -exact_value(after));
  }
  return best;
}

// A line of vesk-train --labels.
struct Labelled {
  std::string game;
  int empties = 0;
  U64 player = 0;
  U64 opponent = 0;
  std::string kind;
  double label = 0;
  std::string set;
};

std::vector<Labelled> read_labels(const std::string& path) {
  std::vector<Labelled> lines;
  std::istringstream text(read_file(path));
  Labelled line;
  while (text >> line.game >> line.empties >> std::hex >> line.player >> line.opponent >>
         std::dec >> line.kind >> line.label >> line.set) {
    lines.push_back(line);
  }
  return lines;
}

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
    const int score = evaluate(line.player, line.opponent);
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
