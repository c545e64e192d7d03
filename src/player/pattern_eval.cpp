/*
 * Scores a board by table lookup: the discs on each placed pattern are packed to bits, turned into
 * a base-3 configuration and used to index the table of the game stage. Weights are stored once
 * per class of equivalent configurations; Layout numbers the classes, and expand() unfolds them
 * into flat signed tables. features() goes through Layout instead and lists which weights a board
 * uses and how often. The tables are shared by the whole process: an installed set comes first,
 * otherwise the built-in set, decoded at first use.
 */
#include "pattern_eval.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "bitboard.h"
#include "builtin_weights.h"
#include "weights_format.h"

namespace pattern_eval {

namespace {

// ---------------------------------------------------------------------------------------------
// The patterns as the evaluation reads them
// ---------------------------------------------------------------------------------------------

template <int kPattern>
constexpr Placements kPlacements = placements_of(kPatterns[kPattern]);

// The squares of a pattern with one square per column, in column order.
template <int kPattern>
constexpr U64 kColumnGroup = [] {
  U64 group = 0;
  for (int i = 0; i < kPatterns[kPattern].size; ++i) {
    group |= square_bit(kPatterns[kPattern].squares[i]);
  }
  return group;
}();

// The discs of `board` on the squares of a pattern as bits 0, 1, .. in digit order. Patterns
// with one square per column gather them with one multiplication: each square's bit lands in
// the top byte at its column, and no two products overlap.
template <int kPattern>
constexpr U64 pack(U64 board) {
  if constexpr (kPattern == 0) {
    // Row 1 already lies in bits 0 to 7; square 9 moves down by 1 to bit 8 and square 14 by 5 to
    // bit 9.
    return (board & kRow1) | ((board >> 1) & square_bit(8)) | ((board >> 5) & square_bit(9));
  } else if constexpr (kPattern == 1) {
    // Three squares from each of three rows: squares 8 to 10 move to bits 3 to 5, and squares 16
    // to 18 to bits 6 to 8.
    return (board & 0x7) | ((board >> 5) & 0x38) | ((board >> 10) & 0x1C0);
  } else if constexpr (kPattern == 2) {
    // Five squares from each of two rows: squares 8 to 12 move to bits 5 to 9.
    return (board & 0x1F) | ((board >> 3) & 0x3E0);
  } else {
    constexpr int kTopByte = kSquareCount - kBoardSide;
    constexpr int kFirstColumn = kPatterns[kPattern].squares[0] % kBoardSide;
    // Square 9 (row 1, column 1, counted from 0) times the factor's bit 48 lands on bit 57; with
    // first column 1 the shift is 57, so it ends as bit 0. The squares must fill consecutive
    // columns in digit order for this to give consecutive bits.
    return ((board & kColumnGroup<kPattern>)*kColumnA) >> (kTopByte + kFirstColumn);
  }
}

template <int kPattern>
constexpr bool packs_its_squares() {
  // Each square alone must reach the bit of its own digit, and a full board must fill just the low
  // `size` bits.
  for (int i = 0; i < kPatterns[kPattern].size; ++i) {
    if (pack<kPattern>(square_bit(kPatterns[kPattern].squares[i])) != square_bit(i)) return false;
  }
  return pack<kPattern>(~U64{0}) == square_bit(kPatterns[kPattern].size) - 1;
}

template <std::size_t... kIndex>
constexpr bool all_pack_their_squares(std::index_sequence<kIndex...>) {
  return (packs_its_squares<kIndex>() && ...);
}
static_assert(all_pack_their_squares(std::make_index_sequence<kPatternCount>()),
              "each pattern's pack reads exactly its squares, in digit order");

// The configuration value of the bits of a packed pattern: bit i is worth 3^i.
constexpr int kMaxPackedBits = 1 << kMaxPatternSquares;
constexpr auto kTernary = [] {
  std::array<std::uint16_t, kMaxPackedBits> values{};
  for (int bits = 0; bits < kMaxPackedBits; ++bits) {
    // Bits 0 and 2 set, a packed value of 5, give 1 + 9 = 10. The player's value plus twice the
    // opponent's then makes digit 1 for a player disc and 2 for an opponent disc.
    int value = 0;
    for (int i = 0; i < kMaxPatternSquares; ++i) {
      if (bits & (1 << i)) value += power_of_3(i);
    }
    values[bits] = static_cast<std::uint16_t>(value);
  }
  return values;
}();

// The board as seen through each symmetry: square s of boards[which] holds the square
// symmetric_square(s, which) of `board`.
U64 mirror_columns(U64 board) {
  constexpr U64 k1 = 0x5555555555555555;
  constexpr U64 k2 = 0x3333333333333333;
  constexpr U64 k4 = 0x0F0F0F0F0F0F0F0F;
  // Swaps neighbouring columns, then pairs, then halves of each row: bit 0 goes to 1, then 3, then
  // 7.
  board = ((board >> 1) & k1) | ((board & k1) << 1);
  board = ((board >> 2) & k2) | ((board & k2) << 2);
  return ((board >> 4) & k4) | ((board & k4) << 4);
}

U64 mirror_rows(U64 board) {
  constexpr U64 k8 = 0x00FF00FF00FF00FF;
  constexpr U64 k16 = 0x0000FFFF0000FFFF;
  // The same in whole rows: neighbours, then pairs, and the rotation by 32 swaps the two halves of
  // the board.
  board = ((board >> 8) & k8) | ((board & k8) << 8);
  board = ((board >> 16) & k16) | ((board & k16) << 16);
  return std::rotl(board, kSquareCount / 2);
}

// Swaps rows and columns: delta swaps across the a1-h8 diagonal, in blocks of 4, 2 and 1.
U64 transpose(U64 board) {
  constexpr U64 k4 = 0x0F0F0F0F00000000;
  constexpr U64 k2 = 0x3333000033330000;
  constexpr U64 k1 = 0x5500550055005500;
  // `t` marks where two blocks 28 squares apart differ, and xoring it into both exchanges them:
  // square 4 moves to 32. The next two steps do the same within the smaller blocks.
  U64 t = k4 & (board ^ (board << 28));
  board ^= t ^ (t >> 28);
  t = k2 & (board ^ (board << 14));
  board ^= t ^ (t >> 14);
  t = k1 & (board ^ (board << 7));
  return board ^ t ^ (t >> 7);
}

void symmetric_boards(U64 board, U64* boards) {
  // Bit 0 of the index adds the column mirror, bit 1 the row mirror, and bit 2 starts from the
  // transposed board. The numbering must agree with symmetric_square(), or the packed reading
  // would look at other squares than config_at().
  const U64 swapped = transpose(board);
  boards[0] = board;
  boards[1] = mirror_columns(board);
  boards[2] = mirror_rows(board);
  boards[3] = mirror_columns(boards[2]);
  boards[4] = swapped;
  boards[5] = mirror_columns(swapped);
  boards[6] = mirror_rows(swapped);
  boards[7] = mirror_columns(boards[6]);
}

// The board is turned instead of the pattern, so one pack() of the unturned shape serves every
// placement. Each placement writes its own slot, counted from the pattern's first lane. Ten
// squares give at most 3^10 - 1 = 59048, which still fits 16 bits.
template <int kPattern>
void pattern_indices(const U64* player, const U64* opponent, std::uint16_t* config) {
  constexpr Placements kWhere = kPlacements<kPattern>;
  for (int k = 0; k < kWhere.count; ++k) {
    const int which = kWhere.which[k];
    config[kFirstLanes[kPattern] + k] = static_cast<std::uint16_t>(
        kTernary[pack<kPattern>(player[which])] + 2 * kTernary[pack<kPattern>(opponent[which])]);
  }
}

// `table` is the table of a single stage. The index is formed as in pattern_indices(), but used at
// once instead of being stored.
template <int kPattern>
int pattern_score(const std::int16_t* table, const U64* player, const U64* opponent) {
  constexpr Placements kWhere = kPlacements<kPattern>;
  const std::int16_t* values = table + kTableOffsets[kPattern];
  int score = 0;
  for (int k = 0; k < kWhere.count; ++k) {
    const int which = kWhere.which[k];
    score += values[kTernary[pack<kPattern>(player[which])] +
                    2 * kTernary[pack<kPattern>(opponent[which])]];
  }
  return score;
}

template <std::size_t... kIndex>
int patterns_score(const std::int16_t* table, const U64* player, const U64* opponent,
                   std::index_sequence<kIndex...>) {
  return (pattern_score<kIndex>(table, player, opponent) + ...);
}

template <std::size_t... kIndex>
void patterns_indices(const U64* player, const U64* opponent, std::uint16_t* config,
                      std::index_sequence<kIndex...>) {
  (pattern_indices<kIndex>(player, opponent, config), ...);
}

// The configuration of a pattern placed by symmetry `which`, read square by square: the
// reference that the evaluation's packed reading must agree with.
int config_at(int pattern, int which, U64 player, U64 opponent) {
  int config = 0;
  // Runs from the last digit to the first, so that square 0 ends up worth 1: with a player disc on
  // square 0 and an opponent disc on square 1, 2 becomes 3 * 2 + 1 = 7.
  for (int i = kPatterns[pattern].size - 1; i >= 0; --i) {
    const U64 bit = square_bit(symmetric_square(kPatterns[pattern].squares[i], which));
    config = 3 * config + ((player & bit) ? 1 : (opponent & bit) ? 2 : 0);
  }
  return config;
}

// ---------------------------------------------------------------------------------------------
// The evaluation's tables, built from a set of weights
// ---------------------------------------------------------------------------------------------

struct Tables {
  std::vector<std::int16_t> values;  // kStages * kStageTableSize
  const std::int16_t* stage(int stage) const {
    return values.data() + static_cast<std::size_t>(stage) * kStageTableSize;
  }
};

// Applies class and sign ahead of time, so that scoring needs one lookup per placement. `weights`
// must hold weights_per_stage() values for each of the kStages stages.
std::unique_ptr<Tables> expand(const Weights& weights) {
  const Layout& layout = Layout::get();
  auto tables = std::make_unique<Tables>();
  tables->values.assign(static_cast<std::size_t>(kStages) * kStageTableSize, 0);
  for (int stage = 0; stage < kStages; ++stage) {
    const std::int16_t* source =
        weights.values.data() + static_cast<std::size_t>(stage) * layout.weights_per_stage();
    std::int16_t* table = tables->values.data() + static_cast<std::size_t>(stage) * kStageTableSize;
    for (int pattern = 0; pattern < kPatternCount; ++pattern) {
      for (int config = 0; config < configurations(pattern); ++config) {
        // A configuration of sign 0 carries class 0 as a filler; whatever weight is read there is
        // multiplied away.
        table[kTableOffsets[pattern] + config] = static_cast<std::int16_t>(
            layout.sign(pattern, config) * source[layout.weight_index(pattern, config)]);
      }
    }
    // Mobility and potential entries have no classes or signs and are copied unchanged.
    for (int count = 0; count < kMobilityEntries; ++count) {
      table[kMobilityOffset + count] = source[layout.mobility_index(count)];
    }
    for (int count = 0; count < kPotentialEntries; ++count) {
      table[kPotentialOffset + count] = source[layout.potential_index(count)];
    }
  }
  return tables;
}

// Null means that no set is installed, and tables() then falls back to the built-in one.
std::unique_ptr<Tables>& installed_tables() {
  static std::unique_ptr<Tables> installed;
  return installed;
}

// The built-in set, decoded when first needed, so that a process that never searches never pays
// for it. A built-in set that does not decode is a broken build, never a reason to go on.
const Tables& builtin_tables() {
  static const std::unique_ptr<Tables> builtin = [] {
    Weights weights;
    std::string error;
    if (!decode_weights(
            std::string(reinterpret_cast<const char*>(kBuiltinWeights), kBuiltinWeightsSize),
            &weights, &error)) {
      std::fprintf(stderr, "the built-in evaluation weights are broken: %s\n", error.c_str());
      std::abort();
    }
    return expand(weights);
  }();
  return *builtin;
}

const Tables& tables() {
  const std::unique_ptr<Tables>& installed = installed_tables();
  return installed ? *installed : builtin_tables();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------------------------

const Layout& Layout::get() {
  static const Layout layout;
  return layout;
}

// Numbers the weights in the order the loops first meet their classes, pattern by pattern. The
// digest covers the constants and shapes behind the numbering but not the loop order, so changing
// that order would renumber the weights under an unchanged digest.
Layout::Layout() {
  int next = 0;
  std::uint32_t digest = fnv_int(fnv_int(kFnvBasis, kFileFormat), kUnitsPerDisc);
  digest = fnv_int(fnv_int(digest, kStageWidth), kStages);
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    const Pattern& shape = kPatterns[pattern];
    digest = fnv_int(digest, shape.size);
    for (int i = 0; i < shape.size; ++i) digest = fnv_int(digest, shape.squares[i]);

    const Placements where = placements_of(shape);
    placements_.emplace_back(where.which.begin(), where.which.begin() + where.count);

    // The digit permutations of the symmetries that map the pattern onto itself: digit i then
    // reads the square of digit permutation[i].
    std::vector<std::vector<int>> permutations;
    U64 group = 0;
    for (int i = 0; i < shape.size; ++i) group |= square_bit(shape.squares[i]);
    for (int which = 0; which < kSymmetries; ++which) {
      U64 image = 0;
      std::vector<int> permutation;
      for (int i = 0; i < shape.size; ++i) {
        const int square = symmetric_square(shape.squares[i], which);
        image |= square_bit(square);
        const auto digit =
            std::find(shape.squares.begin(), shape.squares.begin() + shape.size, square) -
            shape.squares.begin();
        permutation.push_back(static_cast<int>(digit));
      }
      // When the image is the same set of squares, every search above found its digit. Otherwise a
      // digit may equal `size`, and the permutation is dropped unused.
      if (image == group) permutations.push_back(permutation);
    }

    // Each configuration takes the weight of the least configuration it can be turned into by
    // the pattern's own symmetries and the colour swap, negated when that needs the swap; one
    // that can be turned into its own colour swap scores 0.
    const int count = configurations(pattern);
    // -1 marks a class that has no number yet.
    std::vector<int> index_of_least(count, -1);
    classes_.emplace_back(count, 0);
    signs_.emplace_back(count, 0);
    std::vector<int> digits(shape.size);
    for (int config = 0; config < count; ++config) {
      for (int i = 0, rest = config; i < shape.size; ++i, rest /= 3) digits[i] = rest % 3;
      // One above the highest configuration, so the first image replaces it.
      int least = count;
      int least_sign = 0;
      bool both_signs = false;
      for (const std::vector<int>& permutation : permutations) {
        int image = 0;
        int swapped = 0;
        for (int i = shape.size - 1; i >= 0; --i) {
          const int digit = digits[permutation[i]];
          image = 3 * image + digit;
          swapped = 3 * swapped + (digit == 0 ? 0 : 3 - digit);
        }
        // Take two squares that a symmetry exchanges. Configuration 7, digits 1 and 2, has the
        // colour swap 5, which gives least 5 with sign -1; the exchanged image is 5 again with
        // sign +1. Its weight would have to equal its own negative, hence the 0. An empty pattern
        // meets the same case at once, as 0 is its own swap.
        for (const auto& [value, sign] : {std::pair{image, 1}, std::pair{swapped, -1}}) {
          if (value < least) {
            least = value;
            least_sign = sign;
            both_signs = false;
          } else if (value == least && sign != least_sign) {
            both_signs = true;
          }
        }
      }
      // Leaves the class and sign at their initial 0 and uses up no weight number.
      if (both_signs) continue;
      if (index_of_least[least] < 0) index_of_least[least] = next++;
      classes_[pattern][config] = index_of_least[least];
      signs_[pattern][config] = static_cast<std::int8_t>(least_sign);
    }
  }
  // Each stage's block holds the pattern classes first, then the mobility entries, then the
  // potential ones.
  mobility_offset_ = next;
  potential_offset_ = mobility_offset_ + kMobilityEntries;
  weights_per_stage_ = potential_offset_ + kPotentialEntries;
  digest_ = fnv_int(fnv_int(digest, kMobilityEntries), kPotentialEntries);
}

int Layout::mobility_index(int count) const {
  return mobility_offset_ + capped(count, kMobilityEntries);
}

int Layout::potential_index(int count) const {
  return potential_offset_ + capped(count, kPotentialEntries);
}

// ---------------------------------------------------------------------------------------------
// Evaluation
// ---------------------------------------------------------------------------------------------

Features features(U64 player, U64 opponent) {
  // Expresses the evaluation as a sparse list of weight index and count, sorted by index, with
  // each index at most once and no zero counts.
  const Layout& layout = Layout::get();
  const U64 empty = ~(player | opponent);
  Features result;
  result.stage = stage_of(std::popcount(empty));
  std::vector<std::pair<int, int>>& counts = result.counts;
  for (int pattern = 0; pattern < kPatternCount; ++pattern) {
    for (const int which : layout.placements(pattern)) {
      const int config = config_at(pattern, which, player, opponent);
      if (layout.sign(pattern, config) != 0) {
        counts.emplace_back(layout.weight_index(pattern, config), layout.sign(pattern, config));
      }
    }
  }
  // Both sides use the same entries with opposite signs, so equal mobility cancels out in the
  // merge below.
  counts.emplace_back(layout.mobility_index(std::popcount(legal_moves(player, opponent))), 1);
  counts.emplace_back(layout.mobility_index(std::popcount(legal_moves(opponent, player))), -1);
  counts.emplace_back(layout.potential_index(potential_mobility(opponent, empty)), 1);
  counts.emplace_back(layout.potential_index(potential_mobility(player, empty)), -1);
  // Brings equal indices together, which the merge relies on.
  std::sort(counts.begin(), counts.end());
  std::size_t kept = 0;
  for (std::size_t k = 0; k < counts.size();) {
    int sum = 0;
    std::size_t end = k;
    for (; end < counts.size() && counts[end].first == counts[k].first; ++end) {
      sum += counts[end].second;
    }
    // `kept` never passes `k`, so the list can be rewritten in place: (4, 1), (4, 1), (9, -1), (9,
    // 1) becomes (4, 2).
    if (sum != 0) counts[kept++] = {counts[k].first, sum};
    k = end;
  }
  counts.resize(kept);
  return result;
}

Indices indices(U64 player, U64 opponent) {
  U64 players[kSymmetries];
  U64 opponents[kSymmetries];
  symmetric_boards(player, players);
  symmetric_boards(opponent, opponents);
  Indices result{};
  patterns_indices(players, opponents, result.config.data(),
                   std::make_index_sequence<kPatternCount>());
  // The side to move was passed as `player`, whose discs were packed as digit 1.
  result.mover_digit = 1;
  return result;
}

// A pointer into an installed set is valid only until that set is replaced or dropped.
const std::int16_t* stage_values(int empties) { return tables().stage(stage_of(empties)); }

// `values` should come from stage_values() for this board's number of empty squares. The sum
// covers the patterns alone, without mobility or potential.
int patterns_value(const std::int16_t* values, U64 player, U64 opponent) {
  U64 players[kSymmetries];
  U64 opponents[kSymmetries];
  symmetric_boards(player, players);
  symmetric_boards(opponent, opponents);
  return patterns_score(values, players, opponents, std::make_index_sequence<kPatternCount>());
}

// The new tables are complete before they replace the old ones, which are freed here; no search
// may be reading them at that time.
void use_weights(const Weights& weights) { installed_tables() = expand(weights); }

void use_builtin_weights() { installed_tables().reset(); }

// With no set installed, this decodes the built-in weights now, so that the first evaluation does
// not bear the cost.
void prepare() { tables(); }

}  // namespace pattern_eval
