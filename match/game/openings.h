// Where each game starts: a sequence of moves from the start position, the same for both games of
// a pair. Opening k is a pure function of k, so a game gets the same opening whatever order the
// games are played in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "notation.h"

class OpeningSource {
 public:
  // Every game from the start position.
  static OpeningSource none();
  // `plies` random legal moves per opening, from a generator seeded by `seed` and the index; fewer
  // when the game would end, so that the engines always have a move to play.
  static OpeningSource random(int plies, std::uint64_t seed);
  // The lines of an opening file, from line `start` (0-based among the openings) on, wrapping
  // around. False with a message naming the file and the line when a line holds what is no text
  // (a NUL, a control byte, a byte that is not UTF-8), is not a legal sequence (naming the move)
  // or ends the game.
  static bool from_file(const std::string& path, int start, OpeningSource* source,
                        std::string* error);

  // The openings that description() named, when they can be made again from it alone (none and
  // random ones); false for a file's.
  static bool from_description(const std::string& description, OpeningSource* source);

  // The opening of pair `index` (0-based).
  MoveList opening(long index) const;

  // What the openings are, for the summary and to tell records of different matches apart.
  const std::string& description() const { return description_; }

 private:
  std::vector<MoveList> lines_;
  int random_plies_ = 0;
  std::uint64_t seed_ = 0;
  long start_ = 0;
  std::string description_;
};
