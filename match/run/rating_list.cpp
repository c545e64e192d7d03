/*
 * Turns record files into one pool of rated engines. rate_records() first groups the files by run,
 * with one MatchRecords to a run, so that its parts are checked against each other. Only when all
 * are read does it map each run's engines to the shared list, add up their tallies and collect a
 * result per pairing. One fit over all those results then gives the ratings, which go back to the
 * engines by their place in the list. RatingList::order() ranks them without moving that list.
 */
#include "rating_list.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "merge.h"
#include "printable.h"
#include "record.h"

namespace {

constexpr double kHalf = 0.5;

// Adds counter by counter: one that is not named here would stay at its starting value in the
// list's totals.
void add_tally(Tally* sum, const Tally& part) {
  sum->wins += part.wins;
  sum->draws += part.draws;
  sum->losses += part.losses;
  sum->forfeits += part.forfeits;
  sum->finished += part.finished;
  sum->adjudicated += part.adjudicated;
  sum->disc_difference += part.disc_difference;
}

// The run of a record file: its first game's, without the size.
bool file_run(const std::string& path, std::string* run, std::vector<std::string>* warnings,
              std::string* error) {
  std::vector<GameRecord> records;
  long complete = 0;
  std::string warning;
  if (access(path.c_str(), R_OK) != 0) {
    *error = "cannot read '" + printable(path) + "'";
    return false;
  }
  if (!read_records(path, &records, &complete, &warning, error)) return false;
  if (records.empty()) {
    // Passed on only for a file that is refused here: one with games is read again by
    // MatchRecords::read(), which adds the warning itself, and it would otherwise show twice.
    if (!warning.empty()) warnings->push_back(warning);
    *error = printable(path) + " holds no games; leave it out to rate the others";
    return false;
  }
  *run = key_run(records.front().match_key);
  return true;
}

}  // namespace

// A draw is half a point: 3 wins, 2 draws and 5 losses give 4 / 10 = 0.4. With no games the score
// is 0, which avoids a division by zero.
double RatedEngine::score() const {
  return games() > 0 ? (tally.wins + kHalf * tally.draws) / static_cast<double>(games()) : 0;
}

std::vector<int> RatingList::order() const {
  std::vector<int> order(engines.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
  // The sort is stable, so engines equal in rating and score keep the order in which the records
  // name them.
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    const RatedEngine& x = engines[static_cast<std::size_t>(a)];
    const RatedEngine& y = engines[static_cast<std::size_t>(b)];
    if (x.rating.known != y.rating.known) return x.rating.known;
    // Elo counts only between two rated engines; two unrated ones, or two with the same Elo, go by
    // score.
    if (x.rating.known && x.rating.elo != y.rating.elo) return x.rating.elo > y.rating.elo;
    return x.score() > y.score();
  });
  return order;
}

bool rate_records(const std::vector<std::string>& paths, RatingList* list,
                  std::vector<std::string>* warnings, std::string* error) {
  *list = RatingList();
  list->files = paths;
  // Each run's games, read as a merge reads them; runs in the order first met.
  std::vector<std::string> run_order;
  std::map<std::string, std::unique_ptr<MatchRecords>> runs;
  for (const std::string& path : paths) {
    std::string run;
    if (!file_run(path, &run, warnings, error)) return false;
    auto& records = runs[run];
    // The lookup makes an empty entry for a run not met before. Later files of that run join the
    // same object, so a game repeated across files is found.
    if (!records) {
      records = std::make_unique<MatchRecords>(run);
      run_order.push_back(run);
    }
    if (!records->read(path, warnings, error)) return false;
  }
  // Nothing from here on returns false, so a failed call leaves the list with its file names but
  // no engines.
  std::vector<PairingResults> results;
  for (const std::string& run : run_order) {
    const MatchRecords& records = *runs.at(run);
    const TournamentStandings& standings = records.standings();
    std::vector<int> index;  // the run's engines in the list
    for (const Entrant& entrant : records.entrants()) {
      const auto same = [&entrant](const RatedEngine& engine) {
        return engine.name == entrant.name && engine.command == entrant.text;
      };
      auto at = std::find_if(list->engines.begin(), list->engines.end(), same);
      if (at == list->engines.end()) {
        list->engines.push_back({entrant.name, entrant.text, {}, {}});
        // push_back() may move the vector's storage, so the iterator is taken afresh before it is
        // turned into an index.
        at = list->engines.end() - 1;
      }
      index.push_back(static_cast<int>(at - list->engines.begin()));
    }
    const Schedule& schedule = standings.schedule();
    for (int pairing = 0; pairing < schedule.pairing_count(); ++pairing) {
      const Pairing& engines = schedule.pairings()[static_cast<std::size_t>(pairing)];
      const Standings& part = standings.pairing(pairing);
      const int first = index[static_cast<std::size_t>(engines.first)];
      const int second = index[static_cast<std::size_t>(engines.second)];
      // A game enters the tallies of both its engines, but the list's game count only once,
      // through the run's standings below.
      add_tally(&list->engines[static_cast<std::size_t>(first)].tally, part.tally(0));
      add_tally(&list->engines[static_cast<std::size_t>(second)].tally, part.tally(1));
      results.push_back({first, second, part.pairs(), part.unpaired()});
    }
    list->games += standings.games();
  }
  // Counts runs, not files: three shards of one run add one.
  list->runs = static_cast<long>(run_order.size());
  // The fit puts the pool's mean at 0: the engines that won or lost everything keep a one-sided
  // bound, the others their finite differences.
  const std::vector<Rating> ratings =
      fit_ratings(static_cast<int>(list->engines.size()), results).ratings;
  for (std::size_t k = 0; k < ratings.size(); ++k) list->engines[k].rating = ratings[k];
  return true;
}
