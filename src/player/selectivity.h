// Selective search by Multi-ProbCut: at a node searched `depth` plies deep (or solved exactly), a
// search of a few plies predicts the deep value by a linear fit, deep ≈ slope · shallow +
// intercept with residual sigma, fitted on Vesk's own searches (vesk-mpc writes the fits). When the
// prediction clears beta by t·sigma, or alpha the other way, the node is cut without its deep
// search. The larger t, the surer the cut; a search at a confidence level cuts with that level's t.
//
// A set of fits is built in, and another can be read from a file. The fits depend on the
// evaluation, so a file names the evaluation layout it was fitted on.
#pragma once

#include <array>
#include <string>

#include "pattern_eval.h"

namespace selectivity {

// The confidence levels, lowest first; level kExact cuts nothing.
constexpr int kLevels = 5;
constexpr int kExact = kLevels;
constexpr std::array<int, kLevels + 1> kConfidencePercent = {73, 87, 95, 98, 99, 100};
// The standard deviations a prediction must clear at each selective level.
constexpr std::array<double, kLevels> kDeviations = {1.1, 1.5, 2.0, 2.6, 3.3};

// Midgame fits for deep searches of kMinDepth to kMaxDepth plies, one set per evaluation stage;
// deeper nodes use kMaxDepth's.
constexpr int kMinDepth = 3;
constexpr int kMaxDepth = 30;
// Endgame fits for exact solves of kMinEmpties to kMaxEmpties empty squares.
constexpr int kMinEmpties = 10;
constexpr int kMaxEmpties = 60;

// deep ≈ slope · shallow + intercept, with residual sigma. In the midgame both values are in
// evaluation units; in the endgame the deep value is the final disc difference.
struct Fit {
  int shallow = 0;  // plies of the shallow search
  double slope = 1;
  double intercept = 0;
  double sigma = 0;
};

struct Statistics {
  std::array<std::array<Fit, kMaxDepth + 1>, pattern_eval::kStages> midgame{};  // [stage][depth]
  std::array<Fit, kMaxEmpties + 1> endgame{};                                   // [empties]

  // The fit of a midgame node `depth` (at least kMinDepth) plies deep with `empties` empty squares.
  const Fit& midgame_fit(int empties, int depth) const {
    return midgame[static_cast<std::size_t>(pattern_eval::stage_of(empties))]
                  [static_cast<std::size_t>(depth < kMaxDepth ? depth : kMaxDepth)];
  }
};

// The fits in use: the built-in ones unless use_statistics() installed others.
const Statistics& statistics();
// From the next search on. Not while a search runs.
void use_statistics(const Statistics& statistics);
void use_builtin_statistics();

// The fits as the statistics file writes them (text, one fit a line), and back. Decoding says
// what is wrong with text that is not a whole statistics file for this evaluation layout.
std::string encode_statistics(const Statistics& statistics);
bool decode_statistics(const std::string& text, Statistics* statistics, std::string* error);
bool read_statistics_file(const std::string& path, Statistics* statistics, std::string* error);
// Reads the file and cuts with its fits from the next search on; what is wrong with it in *error
// otherwise. Not while a search runs.
bool use_statistics_file(const std::string& path, std::string* error);

}  // namespace selectivity
