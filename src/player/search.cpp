#include "search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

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

// Whether `entry`, searched deep enough at confidence level `level` or above, settles the score
// within (alpha, beta).
bool cuts_off(const Entry& entry, int level, int alpha, int beta) {
  if (entry.selectivity < level) return false;
  return entry.bound == TranspositionTable::kExactBound ||
         (entry.bound == TranspositionTable::kLower && entry.score >= beta) ||
         (entry.bound == TranspositionTable::kUpper && entry.score <= alpha);
}

// Stores a fail-soft result `best` of a search with window (alpha, beta) at confidence level
// `level`: the bound comes from the window the node was given, not from one its own moves raised.
void store(TranspositionTable& table, U64 player, U64 opponent, int depth, bool exact, int level,
           int alpha, int beta, int best, int best_square) {
  Entry entry;
  entry.score = static_cast<std::int16_t>(best);
  entry.move = static_cast<std::int8_t>(best_square);
  entry.depth = static_cast<std::int8_t>(depth);
  entry.bound = best <= alpha  ? TranspositionTable::kUpper
                : best >= beta ? TranspositionTable::kLower
                               : TranspositionTable::kExactBound;
  entry.exact = exact;
  entry.selectivity = static_cast<std::uint8_t>(level);
  entry.generation = table.generation();
  table.store(player, opponent, entry);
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

// A multiplicative hash of a position, for the table and the busy marks.
U64 position_hash(U64 player, U64 opponent) {
  constexpr U64 kMixPlayer = 0x9E3779B97F4A7C15;
  constexpr U64 kMixOpponent = 0xC2B2AE3D27D4EB4F;
  return (player ^ (opponent * kMixOpponent)) * kMixPlayer;
}

// The positions that some thread is searching right now, by hash: another thread that reaches one
// of them as a later move of its own node searches its other moves first and comes back to it,
// by which time the table may hold its value. A collision only reorders moves.
class BusyMarks {
 public:
  bool busy(U64 player, U64 opponent) const {
    const U64 hash = position_hash(player, opponent);
    return marks_[index(hash)].load(std::memory_order_relaxed) == tag(hash);
  }
  void mark(U64 player, U64 opponent) {
    const U64 hash = position_hash(player, opponent);
    marks_[index(hash)].store(tag(hash), std::memory_order_relaxed);
  }
  void clear(U64 player, U64 opponent) {
    const U64 hash = position_hash(player, opponent);
    std::uint32_t expected = tag(hash);
    marks_[index(hash)].compare_exchange_strong(expected, 0, std::memory_order_relaxed);
  }

 private:
  static constexpr int kIndexBits = 12;
  static std::size_t index(U64 hash) {
    return hash >> (std::numeric_limits<U64>::digits - kIndexBits);
  }
  // Never 0, which marks nothing.
  static std::uint32_t tag(U64 hash) { return static_cast<std::uint32_t>(hash) | 1; }
  std::array<std::atomic<std::uint32_t>, std::size_t{1} << kIndexBits> marks_{};
};

// What the threads of one search share: the table, the positions being searched, and the signal
// to stop once the first thread has the answer or the clock ran out.
struct SharedSearch {
  SharedSearch(TranspositionTable* searched, int thread_count)
      : table(*searched),
        statistics(selectivity::statistics()),
        threads(std::max(thread_count, 1)) {}
  TranspositionTable& table;
  const selectivity::Statistics& statistics;
  const int threads;
  BusyMarks busy;
  std::atomic<bool> stop{false};

  // The deepest midgame iteration any thread has finished, for the first thread to answer with
  // when a helper ran ahead of it.
  void finished(const Result& result) {
    const std::lock_guard<std::mutex> lock(deepest_mutex);
    if (result.depth > deepest.depth) deepest = result;
  }
  Result deepest_finished() {
    const std::lock_guard<std::mutex> lock(deepest_mutex);
    return deepest;
  }

 private:
  std::mutex deepest_mutex;
  Result deepest;
};

// The clock is read, and the signal to stop looked at, once per this many nodes.
constexpr std::uint64_t kClockCheckNodes = 1024;

// What one thread of a search (one best_move or solve) carries from node to node: the shared
// part, its clock and its node count. The first thread's result is the search's; the others only
// fill the table, and stop when it is done.
class Context {
 public:
  Context(SharedSearch* shared, std::int64_t budget_ms, bool first_thread = true)
      : table(shared->table),
        statistics(shared->statistics),
        shared_(*shared),
        start_ms_(now_ms()),
        budget_ms_(first_thread ? budget_ms : kNoBudget),
        first_thread_(first_thread) {}

  TranspositionTable& table;
  const selectivity::Statistics& statistics;
  std::uint64_t nodes = 0;

  // Whether other threads search alongside, so that busy positions are worth marking.
  bool parallel() const { return shared_.threads > 1; }
  BusyMarks& busy() { return shared_.busy; }
  // Tells the other threads of a finished midgame iteration.
  void finished(const Result& result) {
    if (parallel()) shared_.finished(result);
  }

  // Until a move is known, the first thread of best_move never stops for time.
  void allow_abort(bool allowed) { abortable_ = allowed && budget_ms_ != kNoBudget; }
  // Whether this thread's search was abandoned, for lack of time or because another thread
  // finished it; its result must be dropped.
  bool aborted() const { return aborted_; }
  // Reads the clock and the signal once per kClockCheckNodes nodes.
  bool out_of_time() {
    if (!aborted_ && nodes >= next_check_) {
      next_check_ = nodes + kClockCheckNodes;
      if (abortable_ && now_ms() - start_ms_ >= budget_ms_) {
        aborted_ = true;
        shared_.stop.store(true, std::memory_order_relaxed);
      }
      if (!first_thread_ && shared_.stop.load(std::memory_order_relaxed)) aborted_ = true;
    }
    return aborted_;
  }
  bool past_half_budget() const {
    return budget_ms_ != kNoBudget && 2 * (now_ms() - start_ms_) >= budget_ms_;
  }

 private:
  SharedSearch& shared_;
  std::int64_t start_ms_;
  std::int64_t budget_ms_;
  std::uint64_t next_check_ = 0;
  bool first_thread_;
  bool abortable_ = false;
  bool aborted_ = false;
};

// Runs `helper(index)` on threads 1 to threads - 1 while `first()` runs on this one, then tells
// the helpers to stop and waits for them.
template <class First, class Helper>
void run_threads(SharedSearch* shared, First first, Helper helper) {
  std::vector<std::thread> helpers;
  for (int index = 1; index < shared->threads; ++index) helpers.emplace_back(helper, index);
  first();
  shared->stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : helpers) thread.join();
}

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

// Searches touch the table all over: in pages this large the first touches fault far less often.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

struct TranspositionTable::Slot {
  std::atomic<U64> player;  // the position's words, each mixed with the entry by xor
  std::atomic<U64> opponent;
  std::atomic<U64> data;  // the entry
};
static_assert(sizeof(TranspositionTable::Entry) == sizeof(U64), "an entry is one word");

TranspositionTable::TranspositionTable(std::size_t megabytes) { resize(megabytes); }

TranspositionTable::~TranspositionTable() { std::free(memory_); }

void TranspositionTable::resize(std::size_t megabytes) {
  static_assert(sizeof(Slot) == kSlotBytes);
  std::free(memory_);
  memory_ = nullptr;
  slots_ = nullptr;
  constexpr std::size_t kBucketBytes = kBucketSlots * kSlotBytes;
  // A power of two of buckets, two at least, so that the hash's top bits index them.
  buckets_ = 2;
  while (2 * buckets_ * kBucketBytes <= megabytes * kMegabyte) buckets_ *= 2;
  generation_ = 0;
}

void TranspositionTable::allocate() {
  if (memory_ != nullptr) return;
  // Zeroed memory matches no position. The system hands it out untouched, so a page costs nothing
  // until a search stores into it; one large page more leaves room to align the table.
  memory_ = std::calloc(bytes() + kLargePage, 1);
  if (memory_ == nullptr) throw std::bad_alloc();
  const auto address = reinterpret_cast<std::uintptr_t>(memory_);
  slots_ = reinterpret_cast<Slot*>((address + kLargePage - 1) & ~(kLargePage - 1));
#ifdef MADV_HUGEPAGE
  madvise(slots_, bytes(), MADV_HUGEPAGE);
#endif
}

void TranspositionTable::clear() {
  allocate();
  for (std::size_t k = 0; k < buckets_ * kBucketSlots; ++k) {
    slots_[k].player.store(0, std::memory_order_relaxed);
    slots_[k].opponent.store(0, std::memory_order_relaxed);
    slots_[k].data.store(0, std::memory_order_relaxed);
  }
}

void TranspositionTable::start_generation() {
  allocate();
  // When the counter wraps, every entry is cleared, so an old entry can never pass for a new one.
  if (++generation_ == 0) {
    clear();
    generation_ = 1;
  }
}

TranspositionTable::Slot* TranspositionTable::bucket(U64 player, U64 opponent) const {
  // The top bits of the hash.
  const int shift = std::numeric_limits<U64>::digits - std::countr_zero(buckets_);
  return slots_ + (position_hash(player, opponent) >> shift) * kBucketSlots;
}

void TranspositionTable::prefetch(U64 player, U64 opponent) const {
  // A bucket spans two cache lines: its first byte and its last are on each.
  const char* first = reinterpret_cast<const char*>(bucket(player, opponent));
  __builtin_prefetch(first);
  __builtin_prefetch(first + kBucketSlots * kSlotBytes - 1);
}

bool TranspositionTable::probe(U64 player, U64 opponent, Entry* entry) const {
  const Slot* slot = bucket(player, opponent);
  for (int k = 0; k < kBucketSlots; ++k, ++slot) {
    const U64 data = slot->data.load(std::memory_order_relaxed);
    if ((slot->player.load(std::memory_order_relaxed) ^ data) != player ||
        (slot->opponent.load(std::memory_order_relaxed) ^ data) != opponent) {
      continue;
    }
    const auto found = std::bit_cast<Entry>(data);
    // An older search's entry is as good as an empty slot.
    if (found.generation != generation_) continue;
    *entry = found;
    return true;
  }
  return false;
}

void TranspositionTable::store(U64 player, U64 opponent, const Entry& entry) {
  Slot* slot = bucket(player, opponent);
  Slot* victim = slot;
  int victim_worth = std::numeric_limits<int>::max();
  for (int k = 0; k < kBucketSlots; ++k, ++slot) {
    const U64 data = slot->data.load(std::memory_order_relaxed);
    const auto held = std::bit_cast<Entry>(data);
    const bool current = held.generation == entry.generation;
    // Only this search's entries count, so that where an entry goes never depends on what
    // earlier searches left.
    if (current && (slot->player.load(std::memory_order_relaxed) ^ data) == player &&
        (slot->opponent.load(std::memory_order_relaxed) ^ data) == opponent) {
      if (held.exact == entry.exact &&
          (held.depth > entry.depth ||
           (held.depth == entry.depth && held.selectivity > entry.selectivity))) {
        return;
      }
      victim = slot;
      break;
    }
    // Entries of earlier searches go first, then the shallowest.
    const int worth = current ? held.depth + 1 : 0;
    if (worth < victim_worth) {
      victim_worth = worth;
      victim = slot;
    }
  }
  const auto data = std::bit_cast<U64>(entry);
  victim->player.store(player ^ data, std::memory_order_relaxed);
  victim->opponent.store(opponent ^ data, std::memory_order_relaxed);
  victim->data.store(data, std::memory_order_relaxed);
}

std::vector<int> principal_variation(const Othello& position, const TranspositionTable& table) {
  std::vector<int> moves;
  Othello at = position;
  while (!at.game_over) {
    int move = kPass;
    if (!must_pass(at)) {
      Entry entry;
      if (!table.probe(player_discs(at), opponent_discs(at), &entry)) break;
      move = entry.move;
      if (move < 0 || (legal_squares(at) & square_bit(move)) == 0) break;
    }
    play(&at, move);
    moves.push_back(move);
  }
  // A pass that the line stops after tells nothing.
  while (!moves.empty() && moves.back() == kPass) moves.pop_back();
  return moves;
}

bool solve_fits_budget(int empties, std::int64_t budget_ms, int threads) {
  // Positions of 20 empty squares from games between level-10 players take 0.4 s or less on one
  // thread of a two-core machine ten times out of twelve (median 0.15 s, longest 1.3 s), and every
  // empty square more about twice as long (median at 22 empty squares 0.6 s).
  constexpr int kReferenceEmpties = 20;
  constexpr double kReferenceMs = 400;
  constexpr double kGrowthPerEmpty = 2.2;
  // N threads solve about N^0.7 times as fast (1.66 times on two, on the deep standard problems).
  constexpr double kThreadsExponent = 0.7;
  const double speedup = std::pow(std::max(threads, 1), kThreadsExponent);
  return budget_ms == kNoBudget ||
         kReferenceMs * std::pow(kGrowthPerEmpty, empties - kReferenceEmpties) <=
             speedup * static_cast<double>(budget_ms);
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
