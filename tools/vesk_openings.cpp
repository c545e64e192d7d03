// vesk-openings [--plies N] [--depth D] [--max-value V]: writes a balanced opening suite in the
// openings-file format to standard output. Every position N plies from the start is found, one of
// each class of the eight board symmetries is kept, and of those the ones whose value by Vesk's own
// D-ply search lies within V of even, in an order fixed by a hash of the position, so that any
// stretch of the file samples them all alike.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "notation.h"
#include "rules.h"
#include "search.h"
#include "symmetry.h"

namespace {

constexpr int kDefaultPlies = 8;
constexpr int kDefaultDepth = 6;
// Two discs of final disc difference.
constexpr int kDefaultDiscs = 2;
constexpr int kDefaultMaxValue = kDefaultDiscs * search::kUnitsPerDisc;
// Beyond ten plies the positions to search run into many millions.
constexpr int kMaxPlies = 10;
constexpr int kMaxDepth = 12;

int usage(const char* message) {
  if (message != nullptr) std::fprintf(stderr, "vesk-openings: %s\n", message);
  std::fprintf(stderr,
               "usage: vesk-openings [--plies N] [--depth D] [--max-value V] > FILE\n"
               "  --plies N       moves from the start position, 1 to %d (default %d)\n"
               "  --depth D       plies of the search that values each position, 1 to %d "
               "(default %d)\n"
               "  --max-value V   keep the positions valued within V of even, in evaluation "
               "units\n"
               "                  (default %d: %d discs of final disc difference)\n",
               kMaxPlies, kDefaultPlies, kMaxDepth, kDefaultDepth, kDefaultMaxValue, kDefaultDiscs);
  return 2;
}

// The same key for a position and its seven images: the least of their disc boards, with the side
// to move.
using PositionKey = std::tuple<U64, U64, int>;

PositionKey canonical_key(const Othello& position) {
  PositionKey key{~U64{0}, ~U64{0}, position.ply_count & 1};
  for (int which = 0; which < kSymmetries; ++which) {
    key = std::min(key, {symmetric_board(position.black, which),
                         symmetric_board(position.white, which), position.ply_count & 1});
  }
  return key;
}

struct Opening {
  MoveList moves;
  Othello position;
};

// Every sequence of `plies` moves from `position` (passes where due), the first to reach each
// class of symmetric positions kept under its key; a game that ends sooner is no opening.
void collect(const Othello& position, int plies, MoveList* moves,
             std::map<PositionKey, Opening>* openings) {
  if (position.game_over) return;
  if (plies == 0) {
    openings->try_emplace(canonical_key(position), Opening{*moves, position});
    return;
  }
  const bool pass = must_pass(position);
  for (U64 squares = pass ? square_bit(0) : position.legal; squares != 0; squares &= squares - 1) {
    const int move = pass ? kPass : std::countr_zero(squares);
    Othello child = position;
    play(&child, move);
    moves->push_back(move);
    collect(child, plies - 1, moves, openings);
    moves->pop_back();
  }
}

// A well-mixed hash of the position, for the order of the file.
std::uint64_t mixed(const PositionKey& key) {
  std::uint64_t x = std::get<0>(key) ^ std::rotl(std::get<1>(key), 32) ^ U64(std::get<2>(key));
  // The finaliser of splitmix64.
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9;
  x = (x ^ (x >> 27)) * 0x94d049bb133111eb;
  return x ^ (x >> 31);
}

bool read_option(int argc, char** argv, int* k, int low, int high, int* value) {
  return *k + 1 < argc && read_int(argv[++*k], value) && *value >= low && *value <= high;
}

}  // namespace

int main(int argc, char** argv) {
  int plies = kDefaultPlies, depth = kDefaultDepth, max_value = kDefaultMaxValue;
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    if (option == "--plies") {
      if (!read_option(argc, argv, &k, 1, kMaxPlies, &plies)) {
        return usage(("--plies takes a number from 1 to " + std::to_string(kMaxPlies)).c_str());
      }
    } else if (option == "--depth") {
      if (!read_option(argc, argv, &k, 1, kMaxDepth, &depth)) {
        return usage(("--depth takes a number from 1 to " + std::to_string(kMaxDepth)).c_str());
      }
    } else if (option == "--max-value") {
      if (!read_option(argc, argv, &k, 0, search::kWinScore, &max_value)) {
        return usage("--max-value takes a number from 0 on");
      }
    } else if (option == "--help") {
      usage(nullptr);
      return 0;
    } else {
      return usage(("unknown argument " + option).c_str());
    }
  }

  std::map<PositionKey, Opening> openings;
  MoveList moves;
  collect(kStartPosition, plies, &moves, &openings);

  // The search takes a while (about a millisecond a position at depth 6): say what is going on.
  std::fprintf(stderr, "vesk-openings: valuing %zu positions with the %d-ply search\n",
               openings.size(), depth);
  const auto table = std::make_unique<search::TranspositionTable>();
  search::Limits limits;
  limits.depth = depth;
  std::vector<std::pair<std::uint64_t, const Opening*>> kept;
  for (const auto& [key, opening] : openings) {
    const int value = search::best_move(opening.position, limits, table.get()).score;
    if (value >= -max_value && value <= max_value) kept.emplace_back(mixed(key), &opening);
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // A suite without an opening is none: vesk-match would refuse it.
  if (kept.empty()) {
    std::fprintf(stderr,
                 "vesk-openings: none of the %zu positions %d plies from the start is valued "
                 "within %d of even by the %d-ply search, so there is no suite to write; a larger "
                 "--max-value keeps more\n",
                 openings.size(), plies, max_value, depth);
    return 1;
  }

  std::printf(
      "# Balanced openings: the positions %d plies from the start, one of each class of the 8 "
      "board\n# symmetries, whose value by Vesk's %d-ply search lies within %d of even (%d "
      "units are a\n# disc of final disc difference): %zu of %zu.\n# Made by: vesk-openings "
      "--plies %d --depth %d --max-value %d\n",
      plies, depth, max_value, search::kUnitsPerDisc, kept.size(), openings.size(), plies, depth,
      max_value);
  for (const auto& entry : kept) {
    // Passes are left out, as move lists do: the reader passes wherever one is due.
    for (const int move : entry.second->moves) {
      if (move != kPass) std::fputs(move_text(move, kPassWord).c_str(), stdout);
    }
    std::putchar('\n');
  }
  return 0;
}
