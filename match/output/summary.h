// The results part of a match summary, the same whether the games were just played or read back
// from records: per engine the wins, draws, losses and score, the pair results, the Elo difference
// and, when asked for, the sequential test.
#pragma once

#include <cstdio>
#include <string>

#include "figures.h"
#include "standings.h"
#include "statistics.h"
#include "time_use.h"

// The Elo of `first` against `second` from their pairs: the interval and the LOS, or only what
// the pairs can bear ("above +353.2 at 95% (X won all 20 pairs), LOS above 100.0%").
std::string pair_elo_text(const EloEstimate& estimate, const std::string& first,
                          const std::string& second);

// "unpaired: 1 game whose partner ... was not played ...", or empty when every game counted has
// its partner: what the pair statistics leave out.
std::string unpaired_text(const Standings& standings);

// The labels of a two-engine match's engines when none are given.
inline const std::string kDefaultLabels[kEngines] = {"A", "B"};

// Prints the results of `standings`, its engines called by `labels`; `sprt` is null when no test
// was asked for.
void print_results(std::FILE* out, const Standings& standings, const SprtSettings* sprt,
                   const std::string* labels = kDefaultLabels);

// "time losses: A 0, B 3" (each engine by its label), then per engine its move times and the
// share of its clock used; only when a game was played on a clock.
void print_time_use(std::FILE* out, const TimeUse& use, const std::vector<std::string>& labels);
