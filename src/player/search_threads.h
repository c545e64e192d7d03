// The threads of one search and what they share: the table, the positions being searched, the
// deepest finished iteration, the clock and the signal to stop.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "search.h"
#include "selectivity.h"
#include "time_control.h"
#include "transposition_table.h"

namespace search {

// Milliseconds of a steady clock.
inline std::int64_t now_ms() {
  constexpr std::int64_t kNsPerMs = 1000000;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kMsPerSecond + now.tv_nsec / kNsPerMs;
}

// Seconds of the same clock, for the threads' figures.
inline double now_seconds() {
  constexpr double kSecondsPerNs = 1e-9;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * kSecondsPerNs;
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

  // Tells of a finished midgame iteration of any thread.
  void finished(const Result& result) {
    const std::lock_guard<std::mutex> lock(deepest_mutex);
    if (result.depth > deepest.depth) deepest = result;
  }
  // The search's answer from the first thread's result `first`: the deepest midgame iteration a
  // helper finished when it ran ahead of the first thread, else `first` itself (an exact solve
  // among them).
  Result answer(const Result& first) {
    const std::lock_guard<std::mutex> lock(deepest_mutex);
    return !first.exact && deepest.depth > first.depth ? deepest : first;
  }

  // Tells of a finished exact solve of any thread of solve(): the first to finish answers, and
  // every thread stops (the first one too), since the others' work can only agree with it.
  void solved(int move, int score) {
    const std::lock_guard<std::mutex> lock(deepest_mutex);
    if (solved_.exact) return;
    solved_ = {move, score, 0, true, 0};
    done.store(true, std::memory_order_relaxed);
    stop.store(true, std::memory_order_relaxed);
  }
  // Passes `report` of confidence level `level` on to `on_level` when no thread has finished the
  // level before: each level is told once, by the first thread through it, and in order.
  void finished_level(int level, const LevelReport& report,
                      const std::function<void(const LevelReport&)>& on_level) {
    const std::lock_guard<std::mutex> lock(deepest_mutex);
    if (level <= reported_level_) return;
    reported_level_ = level;
    on_level(report);
  }
  // The solve that finished first, exact == false when none did.
  Result solution() {
    const std::lock_guard<std::mutex> lock(deepest_mutex);
    return solved_;
  }
  // Set once some thread's exact solve finished.
  std::atomic<bool> done{false};

 private:
  std::mutex deepest_mutex;
  Result deepest;
  Result solved_;
  int reported_level_ = -1;
};

// The clock is read, and the signal to stop looked at, once per this many nodes.
inline constexpr std::uint64_t kClockCheckNodes = 1024;

// What one thread of a search (one best_move or solve) carries from node to node: the shared
// part, its clock and its node count. The first thread's result is the search's; the others only
// fill the table, and stop when it is done.
class Context {
 public:
  Context(SharedSearch* shared, std::int64_t budget_ms, bool first_thread = true,
          const std::atomic<bool>* stop = nullptr)
      : table(shared->table),
        statistics(shared->statistics),
        shared_(*shared),
        start_ms_(now_ms()),
        budget_ms_(first_thread ? budget_ms : kNoBudget),
        stop_(first_thread ? stop : nullptr),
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
  // Tells of a finished confidence level of a solve (SharedSearch::finished_level).
  void finished_level(int level, const LevelReport& report,
                      const std::function<void(const LevelReport&)>& on_level) {
    shared_.finished_level(level, report, on_level);
  }

  // Until a move is known, the first thread of best_move never stops for time; nor, with
  // `stoppable` false, when the caller says stop.
  void allow_abort(bool allowed, bool stoppable) {
    abortable_ = allowed && budget_ms_ != kNoBudget;
    stoppable_ = stoppable && stop_ != nullptr;
  }
  void allow_abort(bool allowed) { allow_abort(allowed, allowed); }
  // Whether the caller has said stop.
  bool stop_requested() const { return stop_ != nullptr && stop_->load(std::memory_order_relaxed); }
  // Whether this thread's search was abandoned, for lack of time or because another thread
  // finished it; its result must be dropped.
  bool aborted() const { return aborted_; }
  // Reads the clock and the signal once per kClockCheckNodes nodes.
  bool out_of_time() {
    if (!aborted_ && nodes >= next_check_) {
      next_check_ = nodes + kClockCheckNodes;
      if ((abortable_ && now_ms() - start_ms_ >= budget_ms_) ||
          (stoppable_ && stop_->load(std::memory_order_relaxed))) {
        aborted_ = true;
        shared_.stop.store(true, std::memory_order_relaxed);
      }
      if (!first_thread_ && shared_.stop.load(std::memory_order_relaxed)) aborted_ = true;
      if (shared_.done.load(std::memory_order_relaxed)) aborted_ = true;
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
  const std::atomic<bool>* stop_;
  std::uint64_t next_check_ = 0;
  bool first_thread_;
  bool abortable_ = false;
  bool stoppable_ = false;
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

}  // namespace search
