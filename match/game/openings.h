// Where each game starts: a position and a sequence of moves from it, the same for both games of
// a pair. Opening k is a pure function of k, so a game gets the same opening whatever order the
// games are played in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "notation.h"

// An opening: the moves played from `start`, the start position unless a file gave a position.
struct Opening {
  Othello start = kStartPosition;
  MoveList moves;
  bool from_start() const;
};

// The opening as an openings file writes it: its moves ("f5 d6"), after its position's UGI FEN
// when it has one ("8/8/8/3ox3/3oxx2/3o4/8/8 x c3"); empty for the start position alone.
std::string opening_text(const Opening& opening);

class OpeningSource {
 public:
  // Every game from the start position.
  static OpeningSource none();
  // `plies` random legal moves per opening, from a generator seeded by `seed` and the index; fewer
  // when the game would end, so that the engines always have a move to play.
  static OpeningSource random(int plies, std::uint64_t seed);
  // The lines of an opening file, from line `start` (0-based among the openings) on, wrapping
  // around. A line is an opening position: moves from the start position ("f5 d6 c3"), or a UGI
  // FEN, its board and its side to move, then optionally moves from it ("8/8/8/3ox3/3oxx2/3o4/8/8
  // x c3"). False with a message naming the file and the line when a line holds what is no text
  // (a NUL, a control byte, a byte that is not UTF-8), a malformed FEN, a sequence that is not
  // legal (naming the move) or one that ends the game.
  static bool from_file(const std::string& path, int start, OpeningSource* source,
                        std::string* error);

  // The openings that description() named, when they can be made again from it alone (none and
  // random ones); false for a file's.
  static bool from_description(const std::string& description, OpeningSource* source);

  // The opening of pair `index` (0-based).
  Opening opening(long index) const;
  // Whether some opening starts from a position of its own, which only engines that can be given
  // a position can play.
  bool has_positions() const;

  // What the openings are, for the summary and to tell records of different matches apart.
  const std::string& description() const { return description_; }

 private:
  std::vector<Opening> lines_;
  int random_plies_ = 0;
  std::uint64_t seed_ = 0;
  long start_ = 0;
  std::string description_;
};
