// Match statistics over game pairs: the score, the Elo difference with its interval, the
// likelihood of superiority and a sequential probability ratio test, all computed from the
// pentanomial counts of the pairs as engine testing tools compute them.
#pragma once

#include <array>

// Points that one engine took from a pair of games (the same opening, colours swapped):
// index k counts the pairs worth k / 2 points, from 0 to 2.
constexpr int kPairOutcomes = 5;
using Pentanomial = std::array<long, kPairOutcomes>;

struct EloEstimate {
  double score = 0;    // mean points per game, 0..1
  double elo = 0;      // may be infinite when one side took every point
  double elo_low = 0;  // 95% interval
  double elo_high = 0;
  double superiority = 0;  // likelihood of superiority, 0..1
};

// Estimate from the pairs; all zero when there is no pair.
EloEstimate estimate_elo(const Pentanomial& pairs);

// The score (0..1) expected at an Elo difference, and its inverse.
double elo_to_score(double elo);
double score_to_elo(double score);

struct SprtSettings {
  double elo0 = 0;
  double elo1 = 0;
  double alpha = 0.05;
  double beta = 0.05;
};

enum class SprtVerdict { kContinue, kAcceptH0, kAcceptH1 };

struct SprtState {
  double llr = 0;
  double lower = 0;  // H0 is accepted at or below it
  double upper = 0;  // H1 is accepted at or above it
  SprtVerdict verdict = SprtVerdict::kContinue;
};

// The generalised SPRT in its normal approximation on the pair scores. It gives no verdict while
// every pair so far had the same outcome, whose variance would be zero.
SprtState sprt(const Pentanomial& pairs, const SprtSettings& settings);
