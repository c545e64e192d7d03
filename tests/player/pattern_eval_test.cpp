// The pattern evaluation: symmetric and antisymmetric under any weights, the indices that the
// moves update equal to the ones read from the board on every kernel, the very sum that
// vesk-train fits, the weights file and its refusals, and --weights of the real executables
// (vesk-train's own tests are in tests/tools/train_test.cpp).
#include "pattern_eval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_run.h"
#include "kernel_choice.h"
#include "kernels.h"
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

// pattern_eval::play() is inlined into each kernel's search, which compiles it with the kernel's
// instructions: the update as each instruction set compiles it.
using Play = pattern_eval::Indices (*)(const pattern_eval::Indices&, int, U64);

pattern_eval::Indices play_portable(const pattern_eval::Indices& indices, int square, U64 flips) {
  return pattern_eval::play(indices, square, flips);
}

#ifdef VESK_SIMD_KERNEL
VESK_AVX2_TARGET pattern_eval::Indices play_simd(const pattern_eval::Indices& indices, int square,
                                                 U64 flips) {
  return pattern_eval::play(indices, square, flips);
}

VESK_AVX512_TARGET pattern_eval::Indices play_avx512(const pattern_eval::Indices& indices,
                                                     int square, U64 flips) {
  return pattern_eval::play(indices, square, flips);
}
#endif

// The updates this processor runs, by kernel name.
std::vector<std::pair<const char*, Play>> runnable_plays() {
  std::vector<std::pair<const char*, Play>> plays = {{"portable", play_portable}};
#ifdef VESK_SIMD_KERNEL
  if (simd_supported()) plays.emplace_back("simd", play_simd);
  if (avx512_supported()) plays.emplace_back("avx512", play_avx512);
#endif
  return plays;
}

// Along random games, passes included, the indices that each move updates are the ones read from
// the board (with the colours as the side to move has them), and evaluate alike.
TEST_F(RandomWeightsTest, IndicesUpdatedByTheMovesAreTheOnesReadFromTheBoard) {
  constexpr int kGames = 40;
  for (const auto& [kernel, play_move] : runnable_plays()) {
    SCOPED_TRACE(kernel);
    std::mt19937 random(3);
    for (int game = 0; game < kGames; ++game) {
      Othello position = kStartPosition;
      pattern_eval::Indices indices =
          pattern_eval::indices(player_discs(position), opponent_discs(position));
      for (int ply = 0;; ++ply) {
        const U64 player = player_discs(position);
        const U64 opponent = opponent_discs(position);
        SCOPED_TRACE(::testing::Message() << "game " << game << ", ply " << ply);
        const pattern_eval::Indices read = indices.mover_digit == 1
                                               ? pattern_eval::indices(player, opponent)
                                               : pattern_eval::indices(opponent, player);
        ASSERT_EQ(indices.config, read.config);
        const U64 player_moves = legal_moves(player, opponent);
        const U64 opponent_moves = legal_moves(opponent, player);
        ASSERT_EQ(pattern_eval::evaluate(indices, player, opponent, player_moves, opponent_moves),
                  evaluate(player, opponent));
        if (position.game_over) break;
        if (must_pass(position)) {
          play(&position, kPass);
          indices = pattern_eval::pass(indices);
        } else {
          const int square = random_square(position.legal, random);
          play(&position, square);
          indices = play_move(indices, square, opponent_discs(position) & opponent);
        }
      }
    }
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
      {dir.file("absent.weights"), "cannot read it (No such file or directory)"},
      {dir.file("folder.weights"), "it is a directory, not a weights file"},
      {"/dev/zero", "it is a device, not a weights file"},
      {dir.file("empty.weights"), "not a Vesk evaluation weights file"},
      {dir.file("long.weights"), "longer than a weights file may be (at most " +
                                     std::to_string(pattern_eval::longest_weights_file()) +
                                     " bytes)"},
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
      std::string expected = std::string(run_of.name) + ": --weights '";
      expected += c.path + "': " + c.error + "\n";
      EXPECT_EQ(run.err, expected);
    }
  }
  const EngineRun missing = run_program({VESK_BINARY, "--weights"}, "");
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_EQ(missing.err, "vesk: --weights needs a value (FILE)\n(vesk --help lists the options)\n");
}

}  // namespace
