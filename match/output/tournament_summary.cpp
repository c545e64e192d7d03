/*
 * Turns a tournament's standings into the text shown at the end of a run. print_run_results picks
 * the form: exactly kEngines entrants get the match report, any other number the tournament
 * tables, and the adjudication line and clock use follow either. print_tournament fits the ratings
 * once and hands that fit to the ordering, the heading and the rows, so the three agree. One index
 * stands for an engine throughout: its place in the entrants, the fitted ratings and the
 * standings' scores and tallies, so these must keep the same order.
 */
#include "tournament_summary.h"

#include <algorithm>
#include <cmath>

#include "summary.h"

namespace {

// Measured in bytes, 0 without entrants; an int because the `*` width in a printf format takes
// one.
int longest_name(const std::vector<Entrant>& entrants) {
  std::size_t longest = 0;
  for (const Entrant& entrant : entrants) longest = std::max(longest, entrant.name.size());
  return static_cast<int>(longest);
}

}  // namespace

std::vector<int> standings_order(const TournamentStandings& standings,
                                 const std::vector<Rating>& ratings) {
  std::vector<int> order(ratings.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  // Two unrated engines skip the Elo test, and two infinite ratings of one sign compare equal, so
  // both cases fall through to the score. Ratings 10, unrated, +inf, 10 with scores 0.5, 0.9, 0.8,
  // 0.6 give the order 2, 3, 0, 1.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const Rating& x = ratings[static_cast<std::size_t>(a)];
    const Rating& y = ratings[static_cast<std::size_t>(b)];
    if (x.known != y.known) return x.known;
    if (x.known && x.elo != y.elo) return x.elo > y.elo;
    return standings.score(a) > standings.score(b);
  });
  return order;
}

std::string rating_text(const Rating& rating) {
  if (!rating.known) return "unrated";
  if (std::isinf(rating.elo)) {
    // An infinite rating can be bounded on one side only: by its low end when it is +inf, by its
    // high end when it is -inf. With elo +inf and low 210.4 the text is "above +210.4".
    const double bound = rating.elo > 0 ? rating.low : rating.high;
    if (std::isinf(bound)) return signed_text(rating.elo, "%+.1f");
    return (rating.elo > 0 ? "above " : "below ") + signed_text(bound, "%+.1f");
  }
  // The anchor, fixed at 0, has no interval to show.
  if (rating.low == rating.high) return signed_text(rating.elo, "%+.1f");
  return interval_text(rating.elo, rating.low, rating.high);
}

std::string rating_origin_text(const TournamentStandings& standings, const RatingFit& fit,
                               const std::vector<Entrant>& entrants) {
  // kPoolMean is a marker and no index, so it has to be ruled out before the anchor may index
  // `entrants`.
  if (fit.anchor != kPoolMean) return entrants[static_cast<std::size_t>(fit.anchor)].name + " at 0";
  const bool whole = fit.pool == static_cast<int>(entrants.size());
  std::string text = whole ? "their mean at 0"
                           : "the mean of the " + std::to_string(fit.pool) +
                                 " engines that took points from one another at 0";
  // The mean of one engine is its own rating, so naming that engine says more; this replaces
  // either text chosen above. The search relies on a pool of 1 meaning that a known, finite rating
  // exists, since its position indexes `entrants`.
  if (fit.pool == 1) {
    const auto pool = std::find_if(
        fit.ratings.begin(), fit.ratings.end(),
        [](const Rating& rating) { return rating.known && std::isfinite(rating.elo); });
    text = entrants[static_cast<std::size_t>(pool - fit.ratings.begin())].name +
           " at 0, the one engine the games rate finitely";
  }
  // `fit.anchor` is what the fit used, `standings.rating_anchor()` what was asked for. A fit that
  // used an anchor has returned already, so one named here was passed over for the mean.
  if (standings.rating_anchor() != kPoolMean) {
    text += " (" + entrants[static_cast<std::size_t>(standings.rating_anchor())].name +
            ", outside them, cannot be)";
  }
  return text;
}

void print_tournament(std::FILE* out, const TournamentStandings& standings,
                      const std::vector<Entrant>& entrants) {
  const Schedule& schedule = standings.schedule();
  const RatingFit fit = standings.ratings();
  const std::vector<Rating>& ratings = fit.ratings;
  const int width = longest_name(entrants);
  std::fprintf(out, "standings: Elo with its 95%% interval, fitted on all %s, %s\n",
               count_text(standings.games(), "game", "games").c_str(),
               rating_origin_text(standings, fit, entrants).c_str());
  int rank = 0;
  for (const int engine : standings_order(standings, ratings)) {
    const auto at = static_cast<std::size_t>(engine);
    const Tally tally = standings.tally(engine);
    // Taken from this engine's own tally, as standings.games() counts the whole tournament's
    // games.
    const long games = tally.wins + tally.draws + tally.losses;
    std::fprintf(out, "%3d. %-*s  %-24s  %s, score %.1f%%: %s\n", ++rank, width,
                 entrants[at].name.c_str(), rating_text(ratings[at]).c_str(),
                 count_text(games, "game", "games").c_str(), kPercent * standings.score(engine),
                 results_text(tally).c_str());
  }
  std::fprintf(out,
               "pairings: the first engine's results and score against the second, its points "
               "per pair 0, 0.5, 1, 1.5, 2, and its Elo\n");
  for (int index = 0; index < schedule.pairing_count(); ++index) {
    const Pairing& pairing = schedule.pairings()[static_cast<std::size_t>(index)];
    const std::string& first = entrants[static_cast<std::size_t>(pairing.first)].name;
    const std::string& second = entrants[static_cast<std::size_t>(pairing.second)].name;
    const Standings& results = standings.pairing(index);
    const Pentanomial& pairs = results.pairs();
    const EloEstimate estimate = estimate_elo(pairs);
    // Without a pair there is no Elo to print, so a fixed text fills the column.
    const std::string elo = estimate.pairs > 0 ? "Elo " + pair_elo_text(estimate, first, second)
                                               : std::string("no pair yet");
    // Everything here is seen from the first engine: tally(0) is its side, and pairs[k] counts the
    // pairs that gave it k/2 points, so pairs[3] holds those worth 1.5.
    std::fprintf(out, "  %s vs %s: %s: %s, score %.1f%%; pairs %ld %ld %ld %ld %ld; %s\n",
                 first.c_str(), second.c_str(),
                 count_text(results.games(), "game", "games").c_str(),
                 results_text(results.tally(0)).c_str(), kPercent * results.score(), pairs[0],
                 pairs[1], pairs[2], pairs[3], pairs[4], elo.c_str());
    const std::string unpaired = unpaired_text(results);
    // Held back while there is no pair, because the line above then ends in "no pair yet" already.
    if (!unpaired.empty() && estimate.pairs > 0) std::fprintf(out, "    %s\n", unpaired.c_str());
  }
}

void print_run_results(std::FILE* out, const TournamentStandings& standings,
                       const std::vector<Entrant>& entrants, const SprtSettings* sprt,
                       int adjudicate_empties) {
  std::vector<std::string> labels;
  for (const Entrant& entrant : entrants) labels.push_back(entrant.label);
  // Here pairing 0 holds the match's results and `labels` has exactly kEngines elements behind the
  // bare pointer. `sprt` matters in this branch alone; the tournament tables ignore it.
  if (entrants.size() == kEngines) {
    print_results(out, standings.pairing(0), sprt, labels.data());
  } else {
    print_tournament(out, standings, entrants);
  }
  if (adjudicate_empties > 0) {
    std::fprintf(out, "adjudicated: %ld of %s, perfect play's result from %d empty squares\n",
                 standings.adjudicated(), count_text(standings.games(), "game", "games").c_str(),
                 adjudicate_empties);
  }
  print_time_use(out, standings.time_use(), labels);
}

std::string results_text(const Tally& tally) {
  std::string text = count_text(tally.wins, "win", "wins") + ", " +
                     count_text(tally.draws, "draw", "draws") + ", " +
                     count_text(tally.losses, "loss", "losses");
  // Forfeits are part of the losses, not games on top of them: 3 wins, 1 draw and 2 losses with 1
  // forfeit are still 6 games.
  if (tally.forfeits > 0) text += " (" + std::to_string(tally.forfeits) + " by forfeit)";
  return text;
}
