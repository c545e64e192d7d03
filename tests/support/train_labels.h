// What vesk-train --labels writes, read back for the trainer's tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "bitboard.h"
#include "engine_run.h"

// A line of vesk-train --labels: game, empties, discs of both sides, kind, label, set.
struct Labelled {
  std::string game;
  int empties = 0;
  U64 player = 0;
  U64 opponent = 0;
  std::string kind;
  double label = 0;
  std::string set;
};

// Every line of the labels file at `path`.
inline std::vector<Labelled> read_labels(const std::string& path) {
  std::vector<Labelled> lines;
  std::istringstream text(read_file(path));
  Labelled line;
  while (text >> line.game >> line.empties >> std::hex >> line.player >> line.opponent >>
         std::dec >> line.kind >> line.label >> line.set) {
    lines.push_back(line);
  }
  return lines;
}
