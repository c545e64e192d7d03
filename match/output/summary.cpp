/*
 * Puts the results of a two-engine match into words and prints them. print_results goes from each
 * engine's counts to the pair statistics and then to the sequential test, while print_time_use
 * reports on the clocks separately. The statistics themselves come from estimate_elo and sprt; the
 * code here picks the wording that suits how much the pairs can bear. pair_elo_text and
 * unpaired_text return strings instead of printing, so other output can use the same phrases.
 */
#include "summary.h"

#include <cmath>

namespace {

// The normalized figures are shown only with a full interval; a one-sided bound, even pairs or too
// few pairs all give "none".
std::string normalized_text(const EloEstimate& e) {
  if (e.bound != EloBound::kInterval) return "none";
  return signed_text(e.normalized, "%+.1f") + " [" + signed_text(e.normalized_low, "%+.1f") + ", " +
         signed_text(e.normalized_high, "%+.1f") + "] (95%)";
}

const char* verdict_text(SprtVerdict verdict) {
  switch (verdict) {
    case SprtVerdict::kAcceptH0:
      return "H0 accepted";
    case SprtVerdict::kAcceptH1:
      return "H1 accepted";
    case SprtVerdict::kContinue:
      break;
  }
  return "undecided";
}

// How far the ratio has come toward the bound it is nearer, relative to that bound's distance.
std::string progress_text(const SprtState& state) {
  // With a lower bound below zero and an upper one above it, the sign of the ratio decides. For
  // bounds -3 and 3, a ratio of 1.5 compares 0.5 with -0.5 and reads "50% of the way to H1"; a
  // ratio of -1.5 gives 50% toward H0, since dividing by the negative bound makes the share
  // positive. A ratio of 0 counts as toward H1, and one past its bound reads above 100%.
  const bool toward_h1 = state.llr / state.upper >= state.llr / state.lower;
  char text[48];
  std::snprintf(text, sizeof text, "%.0f%% of the way to %s",
                kPercent * state.llr / (toward_h1 ? state.upper : state.lower),
                toward_h1 ? "H1" : "H0");
  return text;
}

// The average disc difference, over the finished games alone: a forfeited game has none, and
// the text says so once a game was forfeited, by either engine.
std::string disc_difference_text(const Tally& tally) {
  if (tally.finished == 0) return "no game finished for a disc difference";
  char average[32];
  std::snprintf(average, sizeof average, "%+.2f", tally.disc_difference / tally.finished);
  std::string text = std::string("average disc difference ") + average;
  // The number of games is added only when it differs from the engine's total: 6 results with 5
  // finished give "over 5 finished games".
  if (tally.finished == tally.wins + tally.draws + tally.losses) return text;
  return text + " over " + count_text(tally.finished, "finished game", "finished games");
}

}  // namespace

std::string unpaired_text(const Standings& standings) {
  long count = 0;
  for (const long games : standings.unpaired()) count += games;
  // The empty string is the signal to print no line at all, which print_results tests for.
  if (count == 0) return "";
  return "unpaired: " + count_text(count, "game", "games") +
         " whose partner (the opening with colours swapped) was not played, as after an odd "
         "--games: in the results, not in the pairs or the Elo";
}

std::string pair_elo_text(const EloEstimate& e, const std::string& first,
                          const std::string& second) {
  const std::string pairs = count_text(e.pairs, "pair", "pairs");
  char superiority[16];
  // Rounded to one decimal, so a superiority of 0.9996 already reads 100.0%; "above" and "below"
  // in the one-sided texts keep that from being taken as exact.
  std::snprintf(superiority, sizeof superiority, "%.1f%%", kPercent * e.superiority);
  switch (e.bound) {
    case EloBound::kInterval:
      return interval_text(e.elo, e.elo_low, e.elo_high) + " (95%), LOS " + superiority;
    // Here the first engine won every pair, so the data limit its Elo from below only. The upper
    // bound is the mirror case, and it names the second engine as the winner.
    case EloBound::kLowerBound:
      return "above " + signed_text(e.elo_low, "%+.1f") + " at 95% (" + first + " won all " +
             pairs + "), LOS above " + superiority;
    case EloBound::kUpperBound:
      return "below " + signed_text(e.elo_high, "%+.1f") + " at 95% (" + second + " won all " +
             pairs + "), LOS below " + superiority;
    case EloBound::kAllPairsEven:
      return signed_text(e.elo, "%+.1f") + ", no interval or LOS: all " + pairs + " even";
    case EloBound::kTooFewPairs:
      break;
  }
  return signed_text(e.elo, "%+.1f") + ", too few pairs for an interval or LOS (" + pairs + ")";
}

// labels must point to at least kEngines strings, in the order of the engines in standings.
void print_results(std::FILE* out, const Standings& standings, const SprtSettings* sprt_settings,
                   const std::string* labels) {
  const long games = standings.games();
  for (int engine = 0; engine < kEngines; ++engine) {
    const Tally& tally = standings.tally(engine);
    // Engine 1's score is the complement of engine 0's, so 0.55 gives 0.45.
    const double score = engine == 0 ? standings.score() : 1 - standings.score();
    std::fprintf(out, "%s: %s, %s, %s", labels[engine].c_str(),
                 count_text(tally.wins, "win", "wins").c_str(),
                 count_text(tally.draws, "draw", "draws").c_str(),
                 count_text(tally.losses, "loss", "losses").c_str());
    if (tally.forfeits > 0) std::fprintf(out, " (%ld by forfeit)", tally.forfeits);
    // Before any game both engines show 0.0%, where the complement alone could give one of them
    // 100%.
    std::fprintf(out, ", score %.1f%%, %s\n", games > 0 ? kPercent * score : 0.0,
                 disc_difference_text(tally).c_str());
  }
  const Pentanomial& pairs = standings.pairs();
  long pair_count = 0;
  for (const long count : pairs) pair_count += count;
  // Everything in this block needs at least one whole pair. That also means games is above zero,
  // so the draw ratio can divide by it; the ratio is over single games, not over pairs.
  if (pair_count > 0) {
    const EloEstimate estimate = estimate_elo(pairs);
    std::fprintf(out, "pairs: %ld; %s's points per pair 0, 0.5, 1, 1.5, 2: %ld %ld %ld %ld %ld\n",
                 pair_count, labels[0].c_str(), pairs[0], pairs[1], pairs[2], pairs[3], pairs[4]);
    const std::string unpaired = unpaired_text(standings);
    if (!unpaired.empty()) std::fprintf(out, "%s\n", unpaired.c_str());
    std::fprintf(out, "Elo of %s against %s: %s\n", labels[0].c_str(), labels[1].c_str(),
                 pair_elo_text(estimate, labels[0], labels[1]).c_str());
    std::fprintf(out, "normalized Elo: %s, draw ratio %.1f%%\n", normalized_text(estimate).c_str(),
                 kPercent * double(standings.tally(0).draws) / double(games));
  }
  // Outside the block above, so a test that was asked for prints its state even before the first
  // pair is complete.
  if (sprt_settings != nullptr) {
    const SprtSettings& s = *sprt_settings;
    const SprtState state = sprt(pairs, s);
    std::fprintf(out,
                 "SPRT %selo0 %g elo1 %g alpha %g beta %g: LLR %.2f, bounds [%.2f, %.2f], %s: %s\n",
                 s.model == SprtModel::kNormalized ? "normalized " : "", s.elo0, s.elo1, s.alpha,
                 s.beta, state.llr, state.lower, state.upper, progress_text(state).c_str(),
                 verdict_text(state.verdict));
  }
}

// labels needs an entry for each engine in use, in the same order. A run without a clock prints
// nothing, not even its move times.
void print_time_use(std::FILE* out, const TimeUse& use, const std::vector<std::string>& labels) {
  if (!use.clocked()) return;
  std::fprintf(out, "time losses:");
  for (int engine = 0; engine < use.engines(); ++engine) {
    std::fprintf(out, "%s %s %ld", engine > 0 ? "," : "",
                 labels[static_cast<std::size_t>(engine)].c_str(), use.tally(engine).losses);
  }
  std::fprintf(out, "\n");
  for (int engine = 0; engine < use.engines(); ++engine) {
    const TimeUse::Tally& tally = use.tally(engine);
    std::fprintf(out,
                 "time of %s: %.3f s a move on average, longest %.3f s, %.1f%% of its clock "
                 "used on average\n",
                 labels[static_cast<std::size_t>(engine)].c_str(),
                 tally.moves > 0 ? tally.seconds / tally.moves : 0.0, tally.longest,
                 tally.clock_games > 0 ? kPercent * tally.share_sum / tally.clock_games : 0.0);
  }
}
