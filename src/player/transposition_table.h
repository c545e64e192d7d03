// The transposition table of the search: searched positions and what was found about them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules.h"
#include "selectivity.h"

namespace search {

// A multiplicative hash of a position, for the table and the threads' busy marks.
inline U64 position_hash(U64 player, U64 opponent) {
  constexpr U64 kMixPlayer = 0x9E3779B97F4A7C15;
  constexpr U64 kMixOpponent = 0xC2B2AE3D27D4EB4F;
  return (player ^ (opponent * kMixOpponent)) * kMixPlayer;
}

// A table of searched positions shared by the threads of a search, keyed by the whole position so
// that a hit is never a collision. Positions hash to a bucket of kBucketSlots slots: a position
// keeps its own slot, else takes one that an earlier search left, else the shallowest. Each search
// starts a new generation and ignores older entries, which makes the result of a one-thread search
// depend on the position and the limits alone. Its memory is taken by reserve() or when the first
// search starts, untouched: a table that no search uses costs no page.
//
// Threads read and write slots without locks: a slot holds the position's two words each mixed
// with the entry, so a slot that two threads wrote at once matches no position.
class TranspositionTable {
 public:
  enum Bound : std::uint8_t { kUpper, kLower, kExactBound };
  struct Entry {
    std::int16_t score = 0;
    std::int8_t move = kPass;  // best or refuting square, or kPass when unknown
    std::int8_t depth = 0;     // plies searched below, or the empty squares for an exact entry
    Bound bound = kUpper;      // which side of the true score `score` lies on
    bool exact = false;        // scored in discs by the solver
    // The confidence level of the search that stored it: it answers only for searches at that
    // level or below.
    std::uint8_t selectivity = selectivity::kExact;
    std::uint8_t generation = 0;
  };
  static constexpr int kBucketSlots = 4;
  static constexpr std::size_t kSlotBytes = 3 * sizeof(std::uint64_t);
  static constexpr std::size_t kMegabyte = std::size_t{1} << 20;
  // The size of a table made without one: enough for a game's moves, small beside a machine.
  static constexpr std::size_t kDefaultMegabytes = 24;

  explicit TranspositionTable(std::size_t megabytes = kDefaultMegabytes);
  TranspositionTable(const TranspositionTable&) = delete;
  TranspositionTable& operator=(const TranspositionTable&) = delete;
  ~TranspositionTable();

  // Uses at most `megabytes` (at least one bucket) from the next search on; the entries are lost.
  void resize(std::size_t megabytes);
  std::size_t bytes() const { return buckets_ * kBucketSlots * kSlotBytes; }

  // Takes the memory now, untouched (a page costs nothing until a search stores into it), so that
  // a size the system cannot give is found before any search; false, the table then without
  // memory as after resize(), when it gives none. Not while a search runs.
  bool reserve();

  // Takes the memory now and writes every slot empty, so that no search pays for the first
  // touch of its pages. Not while a search runs.
  void clear();

  // Starts the generation of a new search, taking the memory first if need be. Entries of earlier
  // generations never match. Not while a search runs.
  void start_generation();
  std::uint8_t generation() const { return generation_; }

  // The entry of `player` to move against `opponent` stored in this generation, if any.
  bool probe(U64 player, U64 opponent, Entry* entry) const;
  // Stores `entry` for the position, whose generation it carries; an entry of the same
  // generation searched deeper, or as deep at a higher confidence, for the same position stays.
  void store(U64 player, U64 opponent, const Entry& entry);
  // Starts loading the position's bucket into the cache, for a probe or store soon after.
  void prefetch(U64 player, U64 opponent) const;

 private:
  struct Slot;
  void allocate();
  Slot* bucket(U64 player, U64 opponent) const;

  void* memory_ = nullptr;
  Slot* slots_ = nullptr;
  std::size_t buckets_ = 0;
  std::uint8_t generation_ = 0;
};

}  // namespace search
