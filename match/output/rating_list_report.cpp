/*
 * Turns one fitted rating list into a text table, a JSON object and an HTML page. The table and
 * the JSON both begin with shown_names, whose result runs parallel to list.engines, so an index
 * from list.order() picks an engine and its name alike. The page wraps the JSON text with the time
 * of writing and puts both into the built-in page through pages::with_data. Nothing is kept
 * between calls.
 */
#include "rating_list_report.h"

#include <algorithm>

#include "figures.h"
#include "json.h"
#include "pages.h"
#include "record.h"
#include "tournament_summary.h"

namespace {

// Each engine as the list shows it: its name, with its place among the engines of that name
// when several commands share it ("Vesk (2)").
std::vector<std::string> shown_names(const RatingList& list) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < list.engines.size(); ++k) {
    const std::string& name = list.engines[k].name;
    const auto same = [&name](const RatedEngine& engine) { return engine.name == name; };
    // For engines Vesk, Foo, Vesk the third has one namesake before it and two in all, so the
    // names come out as "Vesk (1)", "Foo" and "Vesk (2)".
    const auto before = std::count_if(list.engines.begin(), list.engines.begin() + k, same);
    const auto all = std::count_if(list.engines.begin(), list.engines.end(), same);
    names.push_back(all > 1 ? name + " (" + std::to_string(before + 1) + ")" : name);
  }
  return names;
}

}  // namespace

void print_rating_list(std::FILE* out, const RatingList& list) {
  const std::vector<std::string> names = shown_names(list);
  // The longest name, in bytes, sets the name column; the cast is there because the width for %-*s
  // must be an int.
  int width = 0;
  for (const std::string& name : names) width = std::max(width, static_cast<int>(name.size()));
  std::fprintf(out,
               "ratings: Elo with its 95%% interval, fitted on all %s of %s in %s, the pool's "
               "mean at 0\n",
               count_text(list.games, "game", "games").c_str(),
               count_text(list.runs, "run", "runs").c_str(),
               count_text(static_cast<long>(list.files.size()), "file", "files").c_str());
  // Ranks count the lines printed, so engines with equal ratings still get successive numbers.
  int rank = 0;
  for (const int index : list.order()) {
    const RatedEngine& engine = list.engines[static_cast<std::size_t>(index)];
    std::fprintf(out, "%3d. %-*s  %-24s  %s, score %.1f%%: %s\n", ++rank, width,
                 names[static_cast<std::size_t>(index)].c_str(), rating_text(engine.rating).c_str(),
                 count_text(engine.games(), "game", "games").c_str(), kPercent * engine.score(),
                 results_text(engine.tally).c_str());
  }
  std::fprintf(out, "engines:\n");
  // This part keeps the order of list.engines rather than the ranking; its commands tell apart
  // engines that share a name.
  for (std::size_t k = 0; k < list.engines.size(); ++k) {
    std::fprintf(out, "  %s: %s\n", names[k].c_str(), list.engines[k].command.c_str());
  }
  // When this holds there is at least one engine, so names.front() below is valid.
  if (std::any_of(list.engines.begin(), list.engines.end(),
                  [](const RatedEngine& engine) { return !engine.rating.known; })) {
    std::fprintf(out, "unrated: no games link them to %s, the first engine read\n",
                 names.front().c_str());
  }
}

std::string rating_list_json(const RatingList& list) {
  const std::vector<std::string> names = shown_names(list);
  Json json;
  json.begin_object();
  json.key("kind").value("ratings");
  json.key("files").begin_array();
  for (const std::string& file : list.files) json.value(file);
  json.end_array();
  json.key("runs").value(list.runs);
  json.key("games").value(list.games);
  json.key("engines").begin_array();
  // The array keeps the order of list.engines because "standings" below refers to engines by their
  // position in it.
  for (std::size_t k = 0; k < list.engines.size(); ++k) {
    const RatedEngine& engine = list.engines[k];
    json.begin_object();
    json.key("name").value(names[k]);
    json.key("command").value(engine.command);
    json.key("games").value(engine.games());
    json.key("wins").value(engine.tally.wins);
    json.key("draws").value(engine.tally.draws);
    json.key("losses").value(engine.tally.losses);
    json.key("forfeits").value(engine.tally.forfeits);
    // The score goes out as engine.score() gives it, without the kPercent factor the table
    // applies.
    json.key("score").value(engine.score());
    // The key is always written, with null for an unrated engine, so a reader must test it before
    // taking "elo".
    json.key("rating");
    if (engine.rating.known) {
      json.begin_object();
      json.key("elo").value(engine.rating.elo);
      json.key("low").value(engine.rating.low);
      json.key("high").value(engine.rating.high);
      json.end_object();
    } else {
      json.null();
    }
    json.end_object();
  }
  json.end_array();
  // Positions in the "engines" array, counted from 0, in the order of the ranking; sorting that
  // array would make them point at the wrong engines.
  json.key("standings").begin_array();
  for (const int index : list.order()) json.value(index);
  json.end_array();
  json.end_object();
  return json.text();
}

std::string rating_list_page(const RatingList& list) {
  Json data;
  data.begin_object();
  // The list is already JSON text, so it goes in raw as a nested object.
  data.key("ratings").raw(rating_list_json(list));
  data.key("updated").value(utc_time("%Y-%m-%d %H:%M:%S UTC"));
  data.end_object();
  return pages::with_data(pages::kRatingListPage, pages::kRatingListPageSize, data.text());
}
