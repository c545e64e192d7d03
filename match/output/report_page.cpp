/*
 * Gathers a run's games and chart points as they are counted, and builds the report page from them
 * on demand. Each add() stores the game as finished JSON text and appends one entry to counted_
 * and to the vectors of each series, so one index means the same moment in all of them. html()
 * changes nothing: it thins those vectors with one shared list of indices and joins them with the
 * results, progress, openings and games. Neither method locks, so the caller must keep them from
 * overlapping, as ResultsFiles does with its mutex.
 */
#include "report_page.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "json.h"
#include "notation.h"
#include "pages.h"

namespace {

// An opening as the page shows it: its moves as records write them, after its position's FEN
// when it has one.
std::string opening_moves_text(const Opening& opening) {
  const std::string moves = move_list_text(opening.moves, kGgfPassWord);
  if (opening.from_start()) return moves;
  // The space is added only when moves follow, so an opening that is a bare position gives just
  // its FEN.
  return ugi_fen(opening.start) + (moves.empty() ? "" : " " + moves);
}

// The charts draw at most this many points, evenly spread over the games.
constexpr std::size_t kMaxChartPoints = 400;

// The indices of at most kMaxChartPoints points out of `count`, the last one always among them.
std::vector<std::size_t> chart_points(std::size_t count) {
  std::vector<std::size_t> points;
  // The division rounds up: 1002 points give a step of 3, so the loop takes 0, 3, ... 999, and the
  // last index, 1001, is added after it.
  const std::size_t step = (count + kMaxChartPoints - 1) / kMaxChartPoints;
  for (std::size_t k = 0; k < count; k += std::max<std::size_t>(step, 1)) points.push_back(k);
  // The test for a count above 0 comes first because back() on an empty vector is undefined.
  if (count > 0 && points.back() != count - 1) points.push_back(count - 1);
  return points;
}

// Writes the entries of values picked by at as one array. Each index must be below values.size(),
// as operator[] does not check it.
template <class T>
void write_values(Json* json, const std::vector<T>& values, const std::vector<std::size_t>& at) {
  json->begin_array();
  for (const std::size_t k : at) json->value(values[k]);
  json->end_array();
}

// The run's progress for the page, which counts the time left down from `taken` between its
// reloads (times in milliseconds since 1970, as the page's clock gives them).
void write_progress(Json* json, const Progress& progress,
                    std::chrono::system_clock::time_point taken) {
  const auto since_1970 =
      std::chrono::duration_cast<std::chrono::milliseconds>(taken.time_since_epoch());
  json->key("progress").begin_object();
  json->key("played").value(progress.played);
  json->key("seconds").value(progress.seconds);
  json->key("games_per_second").value(progress.rate());
  json->key("seconds_left");
  const double left = progress.seconds_left();
  // A negative figure is written as null, so the page gets either a usable time or none.
  left >= 0 ? json->value(left) : json->null();
  json->key("taken").value(static_cast<long>(since_1970.count()));
  json->end_object();
}

}  // namespace

// The standings must already include this game, since the chart point is read from them. The
// number of engines has to stay the same from call to call, or the series would differ in length
// from counted_.
void ReportPage::add(const GameRecord& record, const TournamentStandings& standings,
                     const RunInfo& info) {
  const Schedule& schedule = standings.schedule();
  const Seating seating = schedule.seating(record.number);
  // Games 1 and 2 of a pairing give opening 0, games 3 and 4 opening 1. The index counts within
  // the pairing, so games of different pairings can share it, and the search below keeps it listed
  // once.
  const long opening = (seating.game - 1) / 2;
  if (std::find(openings_used_.begin(), openings_used_.end(), opening) == openings_used_.end()) {
    openings_used_.push_back(opening);
  }
  Json game;
  game.begin_object();
  game.key("number").value(record.number);
  game.key("pairing").value(seating.pairing);
  game.key("opening").value(opening);
  game.key("black").value(seating.black);
  game.key("white").value(seating.white);
  game.key("moves").value(move_list_text(record.moves, kGgfPassWord));
  // A game from an opening's position: the viewer starts from its FEN.
  if (!Opening{record.start, {}}.from_start()) game.key("start").value(ugi_fen(record.start));
  game.key("difference").value(record.difference);
  game.key("forfeit").value(record.forfeit_side);
  if (record.adjudicated) game.key("adjudicated").value(true);
  // The reason is written only for a game that ended by forfeit or adjudication; a forfeit_side
  // below 0 means that no side forfeited.
  if (record.forfeit_side >= 0 || record.adjudicated) game.key("reason").value(record.reason);
  // The times are left out when no move has one. Otherwise a move without a time becomes null
  // instead of being skipped, so that each later entry keeps its place.
  if (std::any_of(record.move_ms.begin(), record.move_ms.end(),
                  [](int ms) { return ms != kNoMoveTime; })) {
    game.key("seconds").begin_array();
    for (const int ms : record.move_ms) {
      ms != kNoMoveTime ? game.value(seconds_of_ms(ms)) : game.null();
    }
    game.end_array();
  }
  // Handled like the times. The test asks whether an evaluation is present, not what it is, so an
  // evaluation of 0 is kept.
  if (std::any_of(record.move_evals.begin(), record.move_evals.end(),
                  [](const std::optional<double>& eval) { return eval.has_value(); })) {
    game.key("evals").begin_array();
    for (const std::optional<double>& eval : record.move_evals) {
      eval ? game.value(*eval) : game.null();
    }
    game.end_array();
  }
  game.end_object();
  games_.push_back(game.text());

  // The charts run over the count of games so far, not over game numbers, which have gaps in a
  // shard.
  counted_.push_back(standings.games());
  // A NaN holds the place of a figure not known yet; skipping the push would shift later points
  // against counted_.
  const double none = std::numeric_limits<double>::quiet_NaN();
  // Two engines need one series, the first one's Elo from the pair results. The value waits for
  // the first pair, and the bounds for an estimate that has an interval, so a point can have a
  // value without bounds.
  if (schedule.engines() == 2) {
    series_.resize(1);
    const Pentanomial& pairs = standings.pairing(0).pairs();
    const EloEstimate estimate = estimate_elo(pairs);
    const bool interval = estimate.bound == EloBound::kInterval;
    series_[0].value.push_back(estimate.pairs > 0 ? estimate.elo : none);
    series_[0].low.push_back(interval ? estimate.elo_low : none);
    series_[0].high.push_back(interval ? estimate.elo_high : none);
    // Grows only in a two-engine run with a sequential test, and then by one per game, so llr_ is
    // either empty or as long as counted_ while info.sprt stays the same.
    if (info.sprt) llr_.push_back(sprt(pairs, info.sprt_settings).llr);
  } else {
    const std::vector<Rating> ratings = standings.ratings().ratings;
    // Every engine gets a point after each game, even those that did not play in it, which keeps
    // all series as long as counted_.
    series_.resize(ratings.size());
    for (std::size_t k = 0; k < ratings.size(); ++k) {
      Series& series = series_[k];
      series.value.push_back(ratings[k].known ? ratings[k].elo : none);
      series.low.push_back(ratings[k].known ? ratings[k].low : none);
      series.high.push_back(ratings[k].known ? ratings[k].high : none);
    }
  }
}

// Needs info.entrants filled in engine order, because series take their names by index. Games may
// be added before that, as when ResultsFiles receives them ahead of start().
std::string ReportPage::html(const RunInfo& info, const std::string& results,
                             const Progress& progress,
                             std::chrono::system_clock::time_point taken) const {
  Json data;
  data.begin_object();
  data.key("results").raw(results);
  data.key("updated").value(utc_time("%Y-%m-%d %H:%M:%S UTC"));
  write_progress(&data, progress, taken);
  // One list of indices serves all the charts, so their values stay matched to the game counts.
  const std::vector<std::size_t> points = chart_points(counted_.size());
  data.key("history").begin_object();
  data.key("games");
  write_values(&data, counted_, points);
  data.key("series").begin_array();
  const std::vector<Entrant>& entrants = info.entrants;
  for (std::size_t k = 0; k < series_.size(); ++k) {
    const Series& series = series_[k];
    // A match charts the first engine's Elo against the second; a tournament every engine's
    // rating.
    data.begin_object().key("name").value(series_.size() == 1 && entrants.size() == 2
                                              ? "Elo of " + entrants[0].name + " against " +
                                                    entrants[1].name
                                              : entrants[k].name);
    data.key("value");
    write_values(&data, series.value, points);
    data.key("low");
    write_values(&data, series.low, points);
    data.key("high");
    write_values(&data, series.high, points);
    data.end_object();
  }
  data.end_array();
  data.key("llr");
  // Without a sequential test llr_ is empty and the shared indices would read past its end, so an
  // empty list is passed and an empty array written.
  write_values(&data, llr_, llr_.empty() ? std::vector<std::size_t>() : points);
  data.end_object();
  data.key("openings").begin_object();
  // Sorted in a copy, since this method is const and openings_used_ stands in order of first
  // appearance. Sorting as numbers puts 2 before 10, which the text keys would not.
  std::vector<long> used = openings_used_;
  std::sort(used.begin(), used.end());
  for (const long opening : used) {
    // The key is the same index that each game carries as "opening". Only openings already played
    // are asked for.
    data.key(std::to_string(opening)).value(opening_moves_text(opening_(opening)));
  }
  data.end_object();
  data.key("games").begin_array();
  // Each game was made into JSON by add(), so it goes in raw.
  for (const std::string& game : games_) data.raw(game);
  data.end_array();
  data.end_object();

  return pages::with_data(pages::kReportPage, pages::kReportPageSize, data.text());
}
