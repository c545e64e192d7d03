// Match statistics over game pairs: the score, the Elo difference with what the pairs can tell
// about it, the normalized Elo, the likelihood of superiority and the sequential probability ratio
// test, all computed from the pentanomial counts of the pairs.
#pragma once

#include <array>
#include <string>

// Points that one engine took from a pair of games (the same opening, colours swapped):
// index k counts the pairs worth k / 2 points, from 0 to 2.
constexpr int kPairOutcomes = 5;
using Pentanomial = std::array<long, kPairOutcomes>;

// What the pairs can bear about the Elo difference.
enum class EloBound {
  kInterval,      // a two-sided 95% interval [elo_low, elo_high] and the LOS
  kLowerBound,    // A won every pair: Elo above elo_low at 95%, LOS at least `superiority`
  kUpperBound,    // B won every pair: Elo below elo_high at 95%, LOS at most `superiority`
  kTooFewPairs,   // too few pairs to bound anything: the estimate alone
  kAllPairsEven,  // every pair gave each side one point: the estimate alone
};

struct EloEstimate {
  long pairs = 0;
  double score = 0;  // mean points per game, 0..1
  double elo = 0;    // may be infinite when one side took every point
  EloBound bound = EloBound::kTooFewPairs;
  double elo_low = 0;
  double elo_high = 0;
  double superiority = 0;  // likelihood of superiority, 0..1
  // With kInterval only: the normalized Elo (the score's distance from even in standard
  // deviations of one game's score, on the Elo scale near even) and its 95% interval.
  double normalized = 0;
  double normalized_low = 0;
  double normalized_high = 0;
};

// Estimate from the pairs; all zero when there is no pair.
EloEstimate estimate_elo(const Pentanomial& pairs);

// The score (0..1) expected at an Elo difference, and its inverse.
double elo_to_score(double elo);
double score_to_elo(double score);

// The hypotheses of the test are Elo differences on the logistic scale, or normalized Elo.
enum class SprtModel { kLogistic, kNormalized };

// "logistic" or "normalized", as --sprt-model takes it.
const char* sprt_model_name(SprtModel model);
// False when `name` is no model.
bool sprt_model_from_name(const std::string& name, SprtModel* model);

struct SprtSettings {
  double elo0 = 0;
  double elo1 = 0;
  double alpha = 0.05;
  double beta = 0.05;
  SprtModel model = SprtModel::kLogistic;
};

// The largest Elo difference a hypothesis of the test may name in `model`, either way: 1000
// logistic Elo, a score of 99.7%, where the pairs barely vary any more and past which scores round
// to certainty; 200 normalized Elo, a pair score 0.8 standard deviations from even, far past any
// difference worth a test and within what the fit of a normalized hypothesis holds.
double max_sprt_elo(SprtModel model);

enum class SprtVerdict { kContinue, kAcceptH0, kAcceptH1 };

struct SprtState {
  double llr = 0;
  double lower = 0;  // H0 is accepted at or below it
  double upper = 0;  // H1 is accepted at or above it
  SprtVerdict verdict = SprtVerdict::kContinue;
};

// The generalized SPRT on the pair results: the log-likelihood ratio of the most likely pair
// distributions whose expected score (or normalized Elo) is that of ELO1 and of ELO0. Every cell
// of the table carries a small prior weight, so that a sample with one kind of pair result still
// moves the ratio and the test decides.
SprtState sprt(const Pentanomial& pairs, const SprtSettings& settings);
