// The results part of a tournament's summary: the standings with every engine's rating fitted on
// all the games, then a line per pairing.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "schedule.h"
#include "statistics.h"
#include "tournament_standings.h"

// The engines in the order the standings list them: by rating, highest first, the engines that
// no game rates last; equal ratings (infinite ones) by score, then in the engines' order.
std::vector<int> standings_order(const TournamentStandings& standings,
                                 const std::vector<Rating>& ratings);

// "+12.3 [-4.0, +30.1]"; "+0.0" for the anchor; "below -512.3" for an engine that took no point
// from the engines rated finitely ("above ..." for one that took them all), "-inf" when it met
// none of them; "unrated" when nothing says how the engine compares with them.
std::string rating_text(const Rating& rating);

// What the ratings are measured from, for the standings' heading: "Vesk-L4 at 0", "their mean at
// 0", or the mean of the engines rated finitely when some are not, and why an anchor asked for
// could not be at 0.
std::string rating_origin_text(const TournamentStandings& standings, const RatingFit& fit,
                               const std::vector<Entrant>& entrants);

void print_tournament(std::FILE* out, const TournamentStandings& standings,
                      const std::vector<Entrant>& entrants);

// The results of a run: a match's (with the SPRT's state when `sprt` is given) or a
// tournament's, how many games the solver ended when they were adjudicated at
// `adjudicate_empties` empty squares (0: never), then how the engines used their clocks.
void print_run_results(std::FILE* out, const TournamentStandings& standings,
                       const std::vector<Entrant>& entrants, const SprtSettings* sprt,
                       int adjudicate_empties);

// "3 wins, 1 draw, 2 losses (1 by forfeit)".
std::string results_text(const Tally& tally);
