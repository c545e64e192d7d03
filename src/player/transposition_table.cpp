#include "transposition_table.h"

#include <atomic>
#include <bit>
#include <cstdlib>
#include <limits>
#include <new>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

namespace search {

namespace {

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
  if (!reserve()) throw std::bad_alloc();
}

bool TranspositionTable::reserve() {
  if (memory_ != nullptr) return true;
  // Zeroed memory matches no position. The system hands it out untouched, so a page costs nothing
  // until a search stores into it; one large page more leaves room to align the table.
  memory_ = std::calloc(bytes() + kLargePage, 1);
  if (memory_ == nullptr) return false;
  const auto address = reinterpret_cast<std::uintptr_t>(memory_);
  slots_ = reinterpret_cast<Slot*>((address + kLargePage - 1) & ~(kLargePage - 1));
#ifdef MADV_HUGEPAGE
  madvise(slots_, bytes(), MADV_HUGEPAGE);
#endif
  return true;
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

}  // namespace search
