/*
 * Builds one JSON object from a run's description and its standings. results_json opens that
 * object and passes the same Json writer to helpers that add their keys to whatever object is
 * open, so their order in the code is the order in the output. Ratings, Elo estimates and the
 * test's state are computed from the standings on each call, and nothing is kept between calls.
 * Pairings and the standings order name engines by their index in info.entrants, which is also
 * their index in the "engines" array. A figure that is not known is written as null, so that a
 * script can tell it from a real zero.
 */
#include "results_json.h"

#include <limits>

#include "json.h"
#include "printable.h"
#include "summary.h"
#include "tournament_summary.h"

namespace {

// kContinue shares the final return with any value outside the named cases, so the function gives
// a usable string for every input. Scripts read these short codes; the wording for people is in
// the text summary.
const char* verdict_name(SprtVerdict verdict) {
  switch (verdict) {
    case SprtVerdict::kAcceptH0:
      return "H0";
    case SprtVerdict::kAcceptH1:
      return "H1";
    case SprtVerdict::kContinue:
      break;
  }
  return "continue";
}

// Adds keys to the object the caller has open and neither begins nor ends one, so the caller must
// be inside an object that has none of these keys yet. The game count is the sum of the three
// results: 3 wins, 1 draw and 2 losses give 6, and forfeits and adjudicated games are not added on
// top.
void write_tally(Json* json, const Tally& tally) {
  json->key("games").value(tally.wins + tally.draws + tally.losses);
  json->key("wins").value(tally.wins);
  json->key("draws").value(tally.draws);
  json->key("losses").value(tally.losses);
  json->key("forfeits").value(tally.forfeits);
  json->key("adjudicated").value(tally.adjudicated);
  // Over the finished games alone: a forfeited game has no disc difference.
  json->key("finished").value(tally.finished);
  json->key("average_disc_difference");
  // With no finished game there is nothing to divide by, and a 0 would read as an even average, so
  // null is written instead.
  if (tally.finished > 0) {
    json->value(tally.disc_difference / static_cast<double>(tally.finished));
  } else {
    json->null();
  }
}

// An engine's time: its moves asked for and their times, and, in games on a clock, its losses on
// time and the share of its clock it used; null without a recorded move time.
void write_time_use(Json* json, const TimeUse& use, int engine) {
  const TimeUse::Tally& tally = use.tally(engine);
  json->key("time");
  // Null needs both counts at zero. An engine with 2 clock games but no recorded move still gets
  // the object, with average_seconds 0.0 from the guard below.
  if (tally.moves == 0 && tally.clock_games == 0) {
    json->null();
    return;
  }
  json->begin_object();
  json->key("moves").value(tally.moves);
  json->key("average_seconds").value(tally.moves > 0 ? tally.seconds / tally.moves : 0.0);
  json->key("longest_seconds").value(tally.longest);
  json->key("losses_on_time").value(tally.losses);
  json->key("clock_games").value(tally.clock_games);
  // The mean, over the games on a clock, of the share used in each: shares of 0.5 and 0.7 in 2
  // games give 0.6.
  json->key("clock_share").value(tally.clock_games > 0 ? tally.share_sum / tally.clock_games : 0.0);
  json->end_object();
}

void write_engines(Json* json, const RunInfo& info, const TournamentStandings& standings) {
  // Fitted once, so that the ratings, the standings order and the origin below all come from the
  // same fit.
  const RatingFit fit = standings.ratings();
  const std::vector<Rating>& ratings = fit.ratings;
  json->key("engines").begin_array();
  // The index k is the engine's number everywhere: in the entrants, the tallies and the ratings.
  // The three must have the same order and ratings must be at least as long as the entrants.
  for (std::size_t k = 0; k < info.entrants.size(); ++k) {
    const int engine = static_cast<int>(k);
    json->begin_object();
    json->key("name").value(info.entrants[k].name);
    json->key("label").value(info.entrants[k].label);
    json->key("command").value(info.entrants[k].text);
    write_tally(json, standings.tally(engine));
    json->key("score").value(standings.score(engine));
    write_time_use(json, standings.time_use(), engine);
    json->key("rating");
    if (ratings[k].known) {
      json->begin_object();
      json->key("elo").value(ratings[k].elo);
      json->key("low").value(ratings[k].low);
      json->key("high").value(ratings[k].high);
      json->key("text").value(rating_text(ratings[k]));
      json->end_object();
    } else {
      json->null();
    }
    json->end_object();
  }
  json->end_array();
  json->key("standings").begin_array();
  // Engine numbers, best first: [2,0,1] means that the third entry of "engines" leads.
  for (const int engine : standings_order(standings, ratings)) json->value(engine);
  json->end_array();
  // What the ratings are measured from: the engine at 0, or null for the mean of the engines
  // rated finitely, which the text says.
  json->key("ratings_origin").begin_object();
  // kPoolMean is a marker and no engine's number, so it must not reach the output as an index.
  fit.anchor == kPoolMean ? json->key("anchor").null() : json->key("anchor").value(fit.anchor);
  json->key("pool").value(fit.pool);
  json->key("text").value(rating_origin_text(standings, fit, info.entrants));
  json->end_object();
}

// What the pairs bear about the Elo, as the summary says it (in "text") and in numbers; a bound
// the pairs do not bear is null.
void write_elo(Json* json, const EloEstimate& estimate, const std::string& first,
               const std::string& second) {
  // The three flags follow from the kind of bound. When the first engine won all pairs
  // (kLowerBound), low and los are numbers while high and normalized are null. When the pairs are
  // all even or too few, only the text and the Elo itself remain.
  const EloBound bound = estimate.bound;
  const bool interval = bound == EloBound::kInterval;
  const bool low = interval || bound == EloBound::kLowerBound;
  const bool high = interval || bound == EloBound::kUpperBound;
  // Stands for a bound that is missing: the nulls promised above rest on how Json writes a NaN.
  const double none = std::numeric_limits<double>::quiet_NaN();
  json->begin_object();
  json->key("text").value(pair_elo_text(estimate, first, second));
  json->key("elo").value(estimate.elo);
  json->key("low").value(low ? estimate.elo_low : none);
  json->key("high").value(high ? estimate.elo_high : none);
  json->key("los").value(low || high ? estimate.superiority : none);
  json->key("normalized");
  if (interval) {
    json->begin_object();
    json->key("elo").value(estimate.normalized);
    json->key("low").value(estimate.normalized_low);
    json->key("high").value(estimate.normalized_high);
    json->end_object();
  } else {
    json->null();
  }
  json->end_object();
}

void write_pairings(Json* json, const RunInfo& info, const TournamentStandings& standings) {
  const Schedule& schedule = standings.schedule();
  json->key("pairings").begin_array();
  for (int index = 0; index < schedule.pairing_count(); ++index) {
    const Pairing& pairing = schedule.pairings()[static_cast<std::size_t>(index)];
    const Standings& results = standings.pairing(index);
    json->begin_object();
    json->key("first").value(pairing.first);
    json->key("second").value(pairing.second);
    json->key("names")
        .begin_array()
        .value(info.entrants[static_cast<std::size_t>(pairing.first)].name)
        .value(info.entrants[static_cast<std::size_t>(pairing.second)].name)
        .end_array();
    // Only the tally of the pairing's engine 0 is written; the score after it is that engine's
    // too.
    write_tally(json, results.tally(0));
    json->key("score").value(results.score());
    const Pentanomial& pairs = results.pairs();
    json->key("pairs").begin_array();
    // Counts of pairs by the points engine 0 took from them, in the order 0, 0.5, 1, 1.5, 2.
    // Readers tell them apart by position alone.
    for (const long pair : pairs) json->value(pair);
    json->end_array();
    json->key("elo");
    const EloEstimate estimate = estimate_elo(pairs);
    // A pairing may have games but no whole pair yet, and then there is no Elo to write.
    if (estimate.pairs > 0) {
      write_elo(json, estimate, info.entrants[static_cast<std::size_t>(pairing.first)].name,
                info.entrants[static_cast<std::size_t>(pairing.second)].name);
    } else {
      json->null();
    }
    json->end_object();
  }
  json->end_array();
}

void write_sprt(Json* json, const RunInfo& info, const TournamentStandings& standings) {
  json->key("sprt");
  if (!info.sprt) {
    json->null();
    return;
  }
  const SprtSettings& s = info.sprt_settings;
  // The test looks at pairing 0 alone, so its figures describe a run only when that pairing is the
  // whole match. The state is worked out again from the pair counts and the settings.
  const SprtState state = sprt(standings.pairing(0).pairs(), s);
  json->begin_object();
  json->key("model").value(sprt_model_name(s.model));
  json->key("elo0").value(s.elo0);
  json->key("elo1").value(s.elo1);
  json->key("alpha").value(s.alpha);
  json->key("beta").value(s.beta);
  json->key("llr").value(state.llr);
  json->key("lower").value(state.lower);
  json->key("upper").value(state.upper);
  json->key("verdict").value(verdict_name(state.verdict));
  json->end_object();
}

}  // namespace

// Each key must be followed by exactly one value, null, array or object before the next key. The
// "finished" here is a flag for the run, while the "finished" inside an engine or a pairing is a
// count of games.
std::string results_json(const RunInfo& info, const TournamentStandings& standings, bool finished) {
  Json json;
  json.begin_object();
  json.key("tournament").value(kind_name(standings.schedule().kind()));
  json.key("finished").value(finished);
  json.key("stopped");
  info.stopped.empty() ? json.null() : json.value(info.stopped);
  json.key("games").value(standings.games());
  json.key("planned");
  // Zero means not known in RunInfo, for this total and for the games per pairing below, so it
  // becomes null.
  if (info.planned > 0) {
    json.value(info.planned);
  } else {
    json.null();
  }
  json.key("games_per_pairing");
  if (info.games_per_pairing > 0) {
    json.value(info.games_per_pairing);
  } else {
    json.null();
  }
  json.key("openings").value(info.openings);
  json.key("adjudicate_empties");
  info.adjudicate_empties > 0 ? json.value(info.adjudicate_empties) : json.null();
  json.key("adjudicated").value(standings.adjudicated());
  write_engines(&json, info, standings);
  write_pairings(&json, info, standings);
  write_sprt(&json, info, standings);
  json.key("command_line").begin_array();
  // Shown as every outside text is, as the engines' names are.
  for (const std::string& word : info.command_line) json.value(printable(word));
  json.end_array();
  json.end_object();
  return json.text();
}
