// The evaluation by patterns: the configuration of each group of squares below (edges with the X
// squares, corner regions, lines and diagonals) looked up in a table of weights, plus tables for
// both sides' mobility and potential mobility, with one set of tables per game stage. The weights
// are fitted by vesk-train; a set is built in, and another can be read from a file.
//
// Symmetric by construction: every pattern is read in each of its placements on the board, all
// placements share one table, and a configuration shares its weight with its mirror images
// (where the pattern is its own mirror image) and, negated, with its colours swapped. So the
// eight symmetries of the board score alike and swapping the sides negates the score, whatever
// the weights.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bitboard.h"
#include "rules.h"
#include "symmetry.h"

namespace pattern_eval {

// Scores are in 1/kUnitsPerDisc of a disc of final disc difference.
constexpr int kUnitsPerDisc = 32;
// The score is cut to this, well inside the search's score of a finished game.
constexpr int kMaxScore = kSquareCount * kUnitsPerDisc;

// Stages by empty squares: stage s holds kStageWidth * s + 1 to kStageWidth * (s + 1) empty
// squares (a full board counts with stage 0).
constexpr int kStageWidth = 4;
constexpr int kStages = (kSquareCount - 4 + kStageWidth - 1) / kStageWidth;

constexpr int stage_of(int empties) {
  const int stage = (empties - 1) / kStageWidth;
  return stage < 0 ? 0 : stage >= kStages ? kStages - 1 : stage;
}

// A group of squares; the configuration reads square squares[i] as digit i (worth 3^i): 0 empty,
// 1 a disc of the side to move, 2 an opponent disc.
constexpr int kMaxPatternSquares = 10;
struct Pattern {
  int size;
  std::array<int, kMaxPatternSquares> squares;
};

// clang-format off
inline constexpr Pattern kPatterns[] = {
    {10, {0, 1, 2, 3, 4, 5, 6, 7, 9, 14}},     // edge a1-h1 with the X squares b2 g2
    {9,  {0, 1, 2, 8, 9, 10, 16, 17, 18}},     // corner a1-c3
    {10, {0, 1, 2, 3, 4, 8, 9, 10, 11, 12}},   // corner a1-e2
    {8,  {8, 9, 10, 11, 12, 13, 14, 15}},      // line a2-h2
    {8,  {16, 17, 18, 19, 20, 21, 22, 23}},    // line a3-h3
    {8,  {24, 25, 26, 27, 28, 29, 30, 31}},    // line a4-h4
    {8,  {0, 9, 18, 27, 36, 45, 54, 63}},      // diagonal a1-h8
    {7,  {1, 10, 19, 28, 37, 46, 55}},         // diagonal b1-h7
    {6,  {2, 11, 20, 29, 38, 47}},             // diagonal c1-h6
    {5,  {3, 12, 21, 30, 39}},                 // diagonal d1-h5
    {4,  {4, 13, 22, 31}},                     // diagonal e1-h4
};
// clang-format on
constexpr int kPatternCount = static_cast<int>(std::size(kPatterns));

// The symmetries that place a pattern on distinct groups of squares.
struct Placements {
  int count = 0;
  std::array<int, kSymmetries> which{};
};

constexpr Placements placements_of(const Pattern& pattern) {
  Placements result;
  std::array<U64, kSymmetries> groups{};
  for (int which = 0; which < kSymmetries; ++which) {
    U64 group = 0;
    for (int i = 0; i < pattern.size; ++i) {
      group |= square_bit(symmetric_square(pattern.squares[i], which));
    }
    bool seen = false;
    for (int k = 0; k < result.count; ++k) seen = seen || groups[k] == group;
    if (!seen) {
      groups[result.count] = group;
      result.which[result.count++] = which;
    }
  }
  return result;
}

// Every pattern in each of its placements, pattern after pattern: the configurations that an
// evaluation reads, one lane each, in whole vectors of kLaneBlock lanes.
constexpr int kPlacedPatterns = [] {
  int count = 0;
  for (const Pattern& pattern : kPatterns) count += placements_of(pattern).count;
  return count;
}();
constexpr int kLaneBlock = 16;
static_assert(
    [] {
      int most = 1;
      for (int i = 0; i < kMaxPatternSquares; ++i) most *= 3;
      return most <= 1 << 16;
    }(),
    "a lane holds every configuration of the largest pattern");
constexpr int kLanes = (kPlacedPatterns + kLaneBlock - 1) / kLaneBlock * kLaneBlock;

// The configuration of every placed pattern, kept up to date move by move along a search
// (play() and pass() below) instead of read from the board at every evaluation. The digits count
// the discs of one colour as 1 and the other colour's as 2; the side to move has `mover_digit`.
// A colour swap turns a configuration's weight into its negation, so evaluating with the side
// to move as 2 is the negation of the same lookups.
struct Indices {
  std::array<std::uint16_t, kLanes> config;
  int mover_digit;
};

// What a disc on each square adds to each lane, as the digits of the side that holds it is 1:
// 3^i on the lanes whose digit i reads the square.
inline constexpr auto kSquareDigits = [] {
  std::array<std::array<std::uint16_t, kLanes>, kSquareCount> digits{};
  int lane = 0;
  for (const Pattern& pattern : kPatterns) {
    const Placements where = placements_of(pattern);
    for (int k = 0; k < where.count; ++k, ++lane) {
      int power = 1;
      for (int i = 0; i < pattern.size; ++i, power *= 3) {
        digits[symmetric_square(pattern.squares[i], where.which[k])][lane] =
            static_cast<std::uint16_t>(power);
      }
    }
  }
  return digits;
}();

// The indices of `player` to move against `opponent`, read from the board; the side to move
// has digit 1.
Indices indices(U64 player, U64 opponent);

// The indices after the side to move places a disc on `square` and turns `flips`. Inline, so
// that each rule kernel's search adds the lanes with its own vector instructions.
[[gnu::always_inline]] inline Indices play(const Indices& before, int square, U64 flips) {
  std::array<std::uint16_t, kLanes> turned{};
  for (; flips != 0; flips &= flips - 1) {
    const std::array<std::uint16_t, kLanes>& digits = kSquareDigits[std::countr_zero(flips)];
    for (int lane = 0; lane < kLanes; ++lane) {
      turned[lane] = static_cast<std::uint16_t>(turned[lane] + digits[lane]);
    }
  }
  // The mover's digit goes on `square`, the placed powers once more for digit 2. A turned disc
  // goes from the other digit to the mover's: down by 3^i from 2 to 1, up from 1 to 2, so the
  // turned sum is negated for digit 1 (as its ones' complement plus one). Masks rather than
  // branches keep every lane in 16 bits.
  const int mover = before.mover_digit;
  const std::uint16_t twice = mover == 2 ? 0xFFFF : 0;
  const std::uint16_t negate = static_cast<std::uint16_t>(~twice);
  const std::array<std::uint16_t, kLanes>& placed = kSquareDigits[square];
  std::array<std::uint16_t, kLanes> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    lanes[lane] =
        static_cast<std::uint16_t>(before.config[lane] + placed[lane] + (placed[lane] & twice) +
                                   ((turned[lane] ^ negate) - negate));
  }
  return {lanes, 3 - mover};
}

// The indices after the side to move passes.
[[gnu::always_inline]] inline Indices pass(const Indices& before) {
  Indices after = before;
  after.mover_digit = 3 - before.mover_digit;
  return after;
}

// Mobility (legal squares) and potential mobility (empty squares next to an opponent disc) each
// score through a table by count, up to the last entry.
constexpr int kMobilityEntries = 32;
constexpr int kPotentialEntries = 48;

constexpr int power_of_3(int exponent) {
  int value = 1;
  for (int k = 0; k < exponent; ++k) value *= 3;
  return value;
}

// Configurations of a pattern.
constexpr int configurations(int pattern) { return power_of_3(kPatterns[pattern].size); }

// Where each pattern's table starts within a stage of the evaluation's values, which hold a value
// for every configuration; then the two count tables.
inline constexpr auto kTableOffsets = [] {
  std::array<int, kPatternCount + 1> offsets{};
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    offsets[pattern + 1] = offsets[pattern] + configurations(pattern);
  }
  return offsets;
}();
constexpr int kMobilityOffset = kTableOffsets[kPatternCount];
constexpr int kPotentialOffset = kMobilityOffset + kMobilityEntries;
constexpr int kStageTableSize = kPotentialOffset + kPotentialEntries;

// Where each pattern's lanes start among the indices.
inline constexpr auto kFirstLanes = [] {
  std::array<int, kPatternCount + 1> first{};
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    first[pattern + 1] = first[pattern] + placements_of(kPatterns[pattern]).count;
  }
  return first;
}();
static_assert(kFirstLanes[kPatternCount] == kPlacedPatterns, "one lane per placed pattern");

// Where each lane's table starts within a stage of the evaluation's values.
inline constexpr auto kLaneOffsets = [] {
  std::array<int, kPlacedPatterns> offsets{};
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    for (int lane = kFirstLanes[pattern]; lane < kFirstLanes[pattern + 1]; ++lane) {
      offsets[lane] = kTableOffsets[pattern];
    }
  }
  return offsets;
}();

// A count's entry in its table: the last one for every count beyond.
constexpr int capped(int count, int entries) { return std::min(count, entries - 1); }

// What the weights are: for each stage, one weight per class of pattern configurations (the
// configurations that the symmetries and the colour swap tie together), then the mobility and
// potential mobility tables.
class Layout {
 public:
  static const Layout& get();

  // Weights per stage.
  int weights_per_stage() const { return weights_per_stage_; }
  // A digest of the layout, which a weights file carries so that weights made for another one
  // are refused.
  std::uint32_t digest() const { return digest_; }

  // The weight of configuration `config` of pattern `pattern` within a stage and its sign, or
  // sign 0 for a configuration that scores 0 under every set of weights (one that a symmetry
  // turns into its colour swap).
  int weight_index(int pattern, int config) const { return classes_[pattern][config]; }
  int sign(int pattern, int config) const { return signs_[pattern][config]; }
  int mobility_index(int count) const;
  int potential_index(int count) const;

  // The placements of a pattern: the symmetries (by number) that map it onto distinct groups.
  const std::vector<int>& placements(int pattern) const { return placements_[pattern]; }

 private:
  Layout();
  std::vector<std::vector<int>> classes_;
  std::vector<std::vector<std::int8_t>> signs_;
  std::vector<std::vector<int>> placements_;
  int mobility_offset_ = 0;
  int potential_offset_ = 0;
  int weights_per_stage_ = 0;
  std::uint32_t digest_ = 0;
};

// A set of weights in units, stage after stage, as Layout orders them.
struct Weights {
  std::vector<std::int16_t> values;  // kStages * weights_per_stage()
};

// What a position shows the evaluation: per weight of its stage, how often it counts (negative
// for an opponent's configuration or count). The evaluation is the sum of weight * count.
struct Features {
  int stage = 0;
  std::vector<std::pair<int, int>> counts;  // (weight index within the stage, count), no zeros
};
Features features(U64 player, U64 opponent);

// The values of the stage of positions with `empties` empty squares under the weights in use,
// laid out as kTableOffsets, kMobilityOffset and kPotentialOffset say.
const std::int16_t* stage_values(int empties);

// The patterns' part of the evaluation in `values`, read from the board.
int patterns_value(const std::int16_t* values, U64 player, U64 opponent);

// The mobility and potential mobility part. Inline, as the evaluations below, so that each rule
// kernel's code counts with its own instructions.
[[gnu::always_inline]] inline int counts_value(const std::int16_t* values, U64 player, U64 opponent,
                                               U64 player_moves, U64 opponent_moves) {
  const U64 empty = ~(player | opponent);
  return values[kMobilityOffset + capped(std::popcount(player_moves), kMobilityEntries)] -
         values[kMobilityOffset + capped(std::popcount(opponent_moves), kMobilityEntries)] +
         values[kPotentialOffset + capped(potential_mobility(opponent, empty), kPotentialEntries)] -
         values[kPotentialOffset + capped(potential_mobility(player, empty), kPotentialEntries)];
}

// The evaluation with the weights in use, for `player` to move against `opponent`, given both
// sides' legal squares (which the caller's rule kernel computes).
[[gnu::always_inline]] inline int evaluate(U64 player, U64 opponent, U64 player_moves,
                                           U64 opponent_moves) {
  const std::int16_t* values = stage_values(std::popcount(~(player | opponent)));
  const int score = patterns_value(values, player, opponent) +
                    counts_value(values, player, opponent, player_moves, opponent_moves);
  return std::clamp(score, -kMaxScore, kMaxScore);
}

// The same from the indices of the position, which give the same value.
[[gnu::always_inline]] inline int evaluate(const Indices& indices, U64 player, U64 opponent,
                                           U64 player_moves, U64 opponent_moves) {
  const std::int16_t* values = stage_values(std::popcount(~(player | opponent)));
  int score = 0;
  for (int lane = 0; lane < kPlacedPatterns; ++lane) {
    score += values[kLaneOffsets[lane] + indices.config[lane]];
  }
  if (indices.mover_digit != 1) score = -score;
  score += counts_value(values, player, opponent, player_moves, opponent_moves);
  return std::clamp(score, -kMaxScore, kMaxScore);
}

// Evaluates with `weights` from now on (the built-in set until then), or again with the built-in
// set. Not while another thread evaluates.
void use_weights(const Weights& weights);
void use_builtin_weights();

// Decodes the built-in set now, unless other weights are in use, so that the first search does
// not spend its time on it (else the first evaluation does).
void prepare();

// The weights as the compact file stores them, and back. read_weights says what is wrong with a
// file that is not a whole weights file for this layout.
std::string encode_weights(const Weights& weights);
bool decode_weights(const std::string& bytes, Weights* weights, std::string* error);
bool read_weights_file(const std::string& path, Weights* weights, std::string* error);
// Reads the file and evaluates with it from now on; what is wrong with it in *error otherwise.
bool use_weights_file(const std::string& path, std::string* error);
// No weights file of this layout is longer: every weight stored with the longest numbers.
// read_weights_file reads no further than one byte past it, so an endless device is refused too.
std::size_t longest_weights_file();

}  // namespace pattern_eval
