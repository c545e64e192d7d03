#include "search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "bitboard.h"
#include "kernels.h"
#include "time_control.h"

namespace search {

namespace {

// ---------------------------------------------------------------------------------------------
// What every kernel's search shares
// ---------------------------------------------------------------------------------------------

// Beyond every score either search can return.
constexpr int kInfinity = 2 * kWinScore;

// No position has more legal squares than empty squares.
constexpr int kMaxMoves = kSquareCount;

using Entry = TranspositionTable::Entry;
using Bound = TranspositionTable::Bound;

int count(U64 board) { return std::popcount(board); }

// The final disc difference for `player`, empty squares to the winner.
int final_score(U64 player, U64 opponent) {
  return final_disc_difference({0, 0, true, player, opponent, 0});
}

// A finished game in midgame units.
int midgame_final_score(U64 player, U64 opponent) {
  return finished_game_score(final_score(player, opponent));
}

// The entry of `player` to move against `opponent` if this search stored it, else nullptr.
const Entry* probe(const TranspositionTable& table, const Entry& entry, U64 player, U64 opponent) {
  const bool hit = entry.generation == table.generation() && entry.player == player &&
                   entry.opponent == opponent;
  return hit ? &entry : nullptr;
}

// Whether `entry`, searched deep enough, settles the score within (alpha, beta).
bool cuts_off(const Entry& entry, int alpha, int beta) {
  return entry.bound == TranspositionTable::kExactBound ||
         (entry.bound == TranspositionTable::kLower && entry.score >= beta) ||
         (entry.bound == TranspositionTable::kUpper && entry.score <= alpha);
}

// Stores a fail-soft result `best` of a search with window (alpha, beta), unless the slot holds a
// deeper entry of this search.
void store(const TranspositionTable& table, Entry* entry, U64 player, U64 opponent, int depth,
           bool exact, int alpha, int beta, int best, int best_square) {
  if (entry->generation == table.generation() && entry->depth > depth) return;
  const Bound bound = best <= alpha  ? TranspositionTable::kUpper
                      : best >= beta ? TranspositionTable::kLower
                                     : TranspositionTable::kExactBound;
  *entry = {player,
            opponent,
            static_cast<std::int16_t>(best),
            static_cast<std::int8_t>(best_square),
            static_cast<std::int8_t>(depth),
            bound,
            exact,
            table.generation()};
}

// The four quadrants of the board.
constexpr U64 kQuadrants[] = {0x000000000F0F0F0F, 0x00000000F0F0F0F0, 0x0F0F0F0F00000000,
                              0xF0F0F0F000000000};

// The squares of the quadrants that hold an odd number of `empty` squares: a move there tends to
// leave the last move of its quadrant to the mover.
U64 odd_quadrants(U64 empty) {
  U64 odd = 0;
  for (U64 quadrant : kQuadrants) {
    if (count(empty & quadrant) & 1) odd |= quadrant;
  }
  return odd;
}

std::int64_t now_ms() {
  constexpr std::int64_t kNsPerMs = 1000000;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
}

// The clock is read once per this many nodes.
constexpr std::uint64_t kClockCheckNodes = 1024;

// What one search (one best_move or solve) carries from node to node: its table, its clock and
// its node count.
class Context {
 public:
  Context(TranspositionTable* searched, std::int64_t budget_ms)
      : table(*searched), start_ms_(now_ms()), budget_ms_(budget_ms) {}

  TranspositionTable& table;
  std::uint64_t nodes = 0;

  // Until a move is known, a search of best_move never stops for time.
  void allow_abort(bool allowed) { abortable_ = allowed && budget_ms_ != kNoBudget; }
  // Whether the search was abandoned for lack of time; its result must be dropped.
  bool aborted() const { return aborted_; }
  // Reads the clock once per kClockCheckNodes nodes.
  bool out_of_time() {
    if (abortable_ && !aborted_ && nodes >= next_check_) {
      next_check_ = nodes + kClockCheckNodes;
      aborted_ = now_ms() - start_ms_ >= budget_ms_;
    }
    return aborted_;
  }
  bool past_half_budget() const {
    return budget_ms_ != kNoBudget && 2 * (now_ms() - start_ms_) >= budget_ms_;
  }

 private:
  std::int64_t start_ms_;
  std::int64_t budget_ms_;
  std::uint64_t next_check_ = 0;
  bool abortable_ = false;
  bool aborted_ = false;
};

// ---------------------------------------------------------------------------------------------
// Stable discs, for the solver's cut-off
// ---------------------------------------------------------------------------------------------

// The 15 diagonals of one direction, from a corner's line across the board.
constexpr std::array<U64, 2 * kBoardSide - 1> make_diagonals(int column_step) {
  std::array<U64, 2 * kBoardSide - 1> lines{};
  for (int square = 0; square < kSquareCount; ++square) {
    const int row = square / kBoardSide;
    const int column = square % kBoardSide;
    const int line = column_step > 0 ? column - row + kBoardSide - 1 : column + row;
    lines[static_cast<std::size_t>(line)] |= square_bit(square);
  }
  return lines;
}

constexpr auto kDiagonalsUp = make_diagonals(+1);    // a1-h8 and its parallels
constexpr auto kDiagonalsDown = make_diagonals(-1);  // h1-a8 and its parallels

constexpr U64 kRow8 = kRow1 << (kSquareCount - kBoardSide);
constexpr U64 kEdges = kColumnA | kColumnH | kRow1 | kRow8;

// The squares of the `lines` that hold no empty square.
U64 full_lines(U64 occupied, const std::array<U64, 2 * kBoardSide - 1>& lines) {
  U64 full = 0;
  for (U64 line : lines) {
    if ((occupied & line) == line) full |= line;
  }
  return full;
}

// Discs of `player` that no sequence of moves can flip. A disc is stable along a line when the
// line is full, or when the board ends or a stable disc of its own colour stands next to it along
// the line: a run of discs that a move flips is bracketed on both sides. Stable along all four
// lines, it is stable; growing the set from the edges until it stops gives the stable discs that
// this rule finds (not always all of them, which only weakens the cut-off).
U64 stable_discs(U64 player, U64 opponent) {
  const U64 occupied = player | opponent;
  // Rows: a row is full when its a square begins eight occupied squares in a row.
  U64 rows = occupied & (occupied >> 1);
  rows &= rows >> 2;
  rows &= rows >> 4;
  const U64 full_rows = (rows & kColumnA) * kRow1;
  U64 columns = occupied & (occupied >> kBoardSide);
  columns &= columns >> 2 * kBoardSide;
  columns &= columns >> 4 * kBoardSide;
  const U64 full_columns = (columns & kRow1) * kColumnA;
  const U64 full_up = full_lines(occupied, kDiagonalsUp);
  const U64 full_down = full_lines(occupied, kDiagonalsDown);

  // A shift that wraps around a side lands on an edge square, stable along that line anyway.
  U64 stable = 0;
  for (;;) {
    const U64 along_row = full_rows | kColumnA | kColumnH | (stable << 1) | (stable >> 1);
    const U64 along_column =
        full_columns | kRow1 | kRow8 | (stable << kBoardSide) | (stable >> kBoardSide);
    const U64 along_up =
        full_up | kEdges | (stable << (kBoardSide + 1)) | (stable >> (kBoardSide + 1));
    const U64 along_down =
        full_down | kEdges | (stable << (kBoardSide - 1)) | (stable >> (kBoardSide - 1));
    const U64 grown = player & along_row & along_column & along_up & along_down;
    if (grown == stable) return stable;
    stable = grown;
  }
}

// ---------------------------------------------------------------------------------------------
// The search and the solver, compiled once per kernel
// ---------------------------------------------------------------------------------------------

namespace portable {
using K = kernels::Portable;
#define VESK_SEARCH_TARGET
#include "search_kernel.h"
#undef VESK_SEARCH_TARGET
}  // namespace portable

#ifdef VESK_SIMD_KERNEL
namespace avx2 {
using K = kernels::Simd;
#define VESK_SEARCH_TARGET VESK_AVX2_TARGET
#include "search_kernel.h"
#undef VESK_SEARCH_TARGET
}  // namespace avx2

namespace avx512 {
using K = kernels::Avx512;
#define VESK_SEARCH_TARGET VESK_AVX512_TARGET
#include "search_kernel.h"
#undef VESK_SEARCH_TARGET
}  // namespace avx512
#endif

constexpr std::size_t kTableBytes =
    sizeof(TranspositionTable::Entry) * TranspositionTable::kEntries;
// Searches touch the table all over: in pages this large the first touches fault far less often.
constexpr std::size_t kLargePage = std::size_t{2} << 20;
static_assert(kTableBytes % kLargePage == 0, "the table fills whole large pages");

}  // namespace

TranspositionTable::~TranspositionTable() { std::free(memory_); }

void TranspositionTable::start_generation() {
  if (memory_ == nullptr) {
    // Zeroed memory matches no position. The system hands it out untouched, so a page costs
    // nothing until a search stores into it; one large page more leaves room to align the table.
    memory_ = std::calloc(kTableBytes + kLargePage, 1);
    if (memory_ == nullptr) throw std::bad_alloc();
    const auto address = reinterpret_cast<std::uintptr_t>(memory_);
    entries_ = reinterpret_cast<Entry*>((address + kLargePage - 1) & ~(kLargePage - 1));
#ifdef MADV_HUGEPAGE
    madvise(entries_, kTableBytes, MADV_HUGEPAGE);
#endif
  }
  // When the counter wraps, every entry is cleared, so an old entry can never pass for a new one.
  if (++generation_ == 0) {
    std::fill(entries_, entries_ + kEntries, Entry{});
    generation_ = 1;
  }
}

TranspositionTable::Entry& TranspositionTable::slot(U64 player, U64 opponent) {
  // The top bits of a multiplicative hash of the position.
  constexpr U64 kMixPlayer = 0x9E3779B97F4A7C15;
  constexpr U64 kMixOpponent = 0xC2B2AE3D27D4EB4F;
  constexpr int kKeyBits = std::numeric_limits<U64>::digits;
  const U64 key = (player ^ (opponent * kMixOpponent)) * kMixPlayer;
  return entries_[key >> (kKeyBits - kIndexBits)];
}

bool solve_fits_budget(int empties, std::int64_t budget_ms) {
  // Positions from random games of 16 empty squares take up to about a tenth of a second on a
  // busy two-core machine, and every empty square more about three times as long.
  constexpr int kReferenceEmpties = 16;
  constexpr double kReferenceMs = 100;
  constexpr double kGrowthPerEmpty = 3;
  return budget_ms == kNoBudget ||
         kReferenceMs * std::pow(kGrowthPerEmpty, empties - kReferenceEmpties) <=
             static_cast<double>(budget_ms);
}

Result best_move(const Othello& position, const Limits& limits, TranspositionTable* table) {
  switch (resolve_kernel(limits.kernel)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return avx512::best_move_here(position, limits, table);
    case Kernel::kSimd:
      return avx2::best_move_here(position, limits, table);
#endif
    default:
      return portable::best_move_here(position, limits, table);
  }
}

Result solve(const Othello& position, TranspositionTable* table, const SolveLimits& limits) {
  if (position.game_over) {
    const int black_ahead = final_disc_difference(position);
    const int score = (position.ply_count & 1) ? -black_ahead : black_ahead;
    Result result;
    result.score = limits.goal == Goal::kWinLossDraw ? (score > 0) - (score < 0) : score;
    result.exact = true;
    return result;
  }
  if (must_pass(position)) {
    Othello after = position;
    play(&after, kPass);
    Result result = solve(after, table, limits);
    result.move = kPass;
    result.score = -result.score;
    return result;
  }
  switch (resolve_kernel(limits.kernel)) {
#ifdef VESK_SIMD_KERNEL
    case Kernel::kAvx512:
      return avx512::solve_here(position, limits, table);
    case Kernel::kSimd:
      return avx2::solve_here(position, limits, table);
#endif
    default:
      return portable::solve_here(position, limits, table);
  }
}

int finished_game_score(int discs) {
  if (discs > 0) return kWinScore + discs;
  if (discs < 0) return -kWinScore + discs;
  return 0;
}

}  // namespace search
