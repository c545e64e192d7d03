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
#include "options.h"
#include "rules.h"
#include "search.h"
#include "standard_output.h"
#include "symmetry.h"
#include "tool_options.h"

namespace {

constexpr const char* kProgram = "vesk-openings";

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

// The openings valued within `settings.max_value` of even, in the order of their mixed keys.
std::vector<const Opening*> balanced(const std::map<PositionKey, Opening>& openings,
                                     const OpeningsSettings& settings) {
  const auto table = std::make_unique<search::TranspositionTable>();
  search::Limits limits;
  limits.depth = settings.depth;
  std::vector<std::pair<std::uint64_t, const Opening*>> kept;
  for (const auto& [key, opening] : openings) {
    const int value = search::best_move(opening.position, limits, table.get()).score;
    if (value >= -settings.max_value && value <= settings.max_value) {
      kept.emplace_back(mixed(key), &opening);
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Opening*> suite;
  for (const auto& entry : kept) suite.push_back(entry.second);
  return suite;
}

// The suite with a header that says what it holds and the command that made it.
void print_suite(const std::vector<const Opening*>& suite, std::size_t positions,
                 const OpeningsSettings& s) {
  std::printf(
      "# Balanced openings: the positions %d plies from the start, one of each class of the 8 "
      "board\n# symmetries, whose value by Vesk's %d-ply search lies within %d of even (%d "
      "units are a\n# disc of final disc difference): %zu of %zu.\n# Made by: vesk-openings "
      "--plies %d --depth %d --max-value %d\n",
      s.plies, s.depth, s.max_value, search::kUnitsPerDisc, suite.size(), positions, s.plies,
      s.depth, s.max_value);
  for (const Opening* opening : suite) {
    // Passes are left out, as move lists do: the reader passes wherever one is due.
    for (const int move : opening->moves) {
      if (move != kPass) std::fputs(move_text(move, kPassWord).c_str(), stdout);
    }
    std::putchar('\n');
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpeningsSettings settings;
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(openings_program(&settings), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  std::map<PositionKey, Opening> openings;
  MoveList moves;
  collect(kStartPosition, settings.plies, &moves, &openings);
  // The search takes a while (about a millisecond a position at depth 6): say what is going on.
  std::fprintf(stderr, "vesk-openings: valuing %zu positions with the %d-ply search\n",
               openings.size(), settings.depth);
  const std::vector<const Opening*> suite = balanced(openings, settings);
  // A suite without an opening is none: vesk-match would refuse it.
  if (suite.empty()) {
    return io::run_failure(
        kProgram, "none of the " + std::to_string(openings.size()) + " positions " +
                      std::to_string(settings.plies) + " plies from the start is valued within " +
                      std::to_string(settings.max_value) + " of even by the " +
                      std::to_string(settings.depth) +
                      "-ply search, so there is no suite to write; a larger --max-value keeps "
                      "more");
  }
  print_suite(suite, openings.size(), settings);
  // A suite cut short by a full disk would read as a shorter suite: the write is checked.
  return io::finish_standard_output(kProgram, 0);
}
