/*
 * Builds one checked set of games from record files and answers questions about it.
 * merge_records() feeds each file to MatchRecords::read(), which holds a game against the run's
 * key, the game's own plan and the games already held before it stays in the standings and the map
 * by number. The key comes first: it gives the schedule that turns numbers into pairings, seats
 * and pairs, so it is taken before any game is counted. missing(), entrants() and opening() then
 * work from the key and those games, and so belong after the reading.
 */
#include "merge.h"

#include <unistd.h>

#include <algorithm>

#include "figures.h"
#include "openings.h"
#include "printable.h"

namespace {

// How many of the pairs from `begin` to before `end` (indices in the run) are in shard
// `index` of `count`.
long pairs_in(long begin, long end, long index, long count) {
  // Counts the pairs below a bound that leave the remainder `index` when divided by `count`; a
  // range is then the difference of two such counts. With index 1 and count 3, the bound 5 gives
  // (5 - 1 - 1) / 3 + 1 = 2, for pairs 1 and 4.
  const auto before = [index, count](long pair) {
    // A bound at or below `index` needs its own case, as integer division truncates towards zero:
    // bound 0 with index 0 and count 3 would give -1 / 3 + 1 = 1, not 0.
    return pair > index ? (pair - 1 - index) / count + 1 : 0;
  };
  return before(end) - before(begin);
}

}  // namespace

MatchRecords::MatchRecords(const std::string& key) {
  std::string unused;
  // key_origin_ stays empty for a key given here, which is how read() knows to write "this run"
  // instead of a file's name when a game does not fit.
  if (!key.empty()) take_key(key, "", &unused);
}

// Replaces the standings with those of the key's schedule, so it may run only while no game is
// held; read() calls it only when key_ is empty. A key that is refused leaves key_ as it was.
bool MatchRecords::take_key(const std::string& key, const std::string& path, std::string* error) {
  Schedule schedule;
  const std::string run = key_run(key);
  if (!schedule_of_key(run, &schedule, &named_)) {
    *error =
        printable(path) + ": the records are of no run this runner knows (" + printable(key) + ")";
    return false;
  }
  key_ = run;
  standings_ = TournamentStandings(schedule);
  return true;
}

std::string MatchRecords::outside(const GameRecord& record, const KeySize& size) const {
  // A key without a size plans nothing to check against, so its games pass.
  if (size.games == 0) return "";
  const Schedule& schedule = standings_.schedule();
  // The size is per pairing, so the game's place within its pairing is compared, not its number in
  // the run.
  if (schedule.seating(record.number).game > size.games) {
    const bool match = schedule.kind() == TournamentKind::kMatch;
    return "is outside its match, which plans " + count_text(size.games, "game", "games") +
           (match ? "" : " per pairing") + " (GN 1 to " +
           std::to_string(schedule.last_number(size.games)) + ")";
  }
  if (!Shard{size.shard_index, size.shard_count}.holds(record.number)) {
    return "is not in " + shard_text(size) + ", which its match key names";
  }
  return "";
}

// A game whose key has no size passes outside() unchecked, so a held game can lie past the plan
// that other keys give; missing() leaves such games out.
bool MatchRecords::planned(long number) const {
  return standings_.schedule().seating(number).game <= planned_games_;
}

long MatchRecords::planned_total() const {
  return planned_games_ * standings_.schedule().pairing_count();
}

std::string MatchRecords::missing() const {
  if (planned_games_ == 0) return "";
  // When the sharded keys agree on one count, the gaps are told shard by shard; with no count, or
  // several, the whole run is one lot.
  const long shards = shard_counts_.size() == 1 ? *shard_counts_.begin() : 1;
  // Counted from the games read, not by walking the plan: a key may plan any number of games.
  const long pairings = standings_.schedule().pairing_count();
  const long pairs_per_pairing = (planned_games_ + 1) / 2;
  const long pairs = pairs_per_pairing * pairings;
  // With an odd count each pairing's last pair has one game: the run's last `pairings` pairs.
  const long lone_from = planned_games_ % 2 == 1 ? pairs - pairings : pairs;
  std::vector<long> lacking(static_cast<std::size_t>(shards));
  // A shard is owed two games per pair, less one for each of its one-game pairs. With 5 games per
  // pairing, 3 pairings and 2 shards there are 9 pairs, the last 3 of one game: shard index 0 has
  // 5 pairs, 2 of them single, so 10 - 2 = 8, and index 1 has 4, 1 of them single, so 7; together
  // 15.
  for (long shard = 0; shard < shards; ++shard) {
    lacking[static_cast<std::size_t>(shard)] =
        2 * pairs_in(0, pairs, shard, shards) - pairs_in(lone_from, pairs, shard, shards);
  }
  // Copied before the games read are taken off, to tell a shard that lacks everything from one
  // that lacks a part.
  const std::vector<long> planned_in = lacking;
  std::map<long, long> games_of_pair;
  for (const auto& [number, game] : games_) {
    if (!planned(number)) continue;
    --lacking[static_cast<std::size_t>(pair_index(number) % shards)];
    ++games_of_pair[pair_index(number)];
  }
  long games = 0;
  for (const long count : lacking) games += count;
  if (games == 0) return "";
  long whole_pairs = 0;
  // A pair with no game is not in the map, so it counts as lacking, as does a pair with one of its
  // two games.
  for (const auto& [pair, count] : games_of_pair) {
    if (count == (pair >= lone_from ? 1 : 2)) ++whole_pairs;
  }
  std::string text = count_text(games, "game", "games") + " in " +
                     count_text(pairs - whole_pairs, "pair", "pairs");
  if (shards == 1) return text;
  const char* separator = ": ";
  for (std::size_t shard = 0; shard < lacking.size(); ++shard) {
    if (lacking[shard] == 0) continue;
    const std::string of_its =
        lacking[shard] == planned_in[shard]
            ? "all its " + std::to_string(planned_in[shard])
            : std::to_string(lacking[shard]) + " of its " + std::to_string(planned_in[shard]);
    text += separator + shard_text({0, static_cast<long>(shard), shards}) + " (" + of_its +
            (planned_in[shard] == 1 ? " game)" : " games)");
    separator = ", ";
  }
  return text;
}

// Games are counted as they pass and are not taken back: after a refusal, those before the refused
// game stay in.
bool MatchRecords::read(const std::string& path, std::vector<std::string>* warnings,
                        std::string* error, long* complete_bytes, const Check& check) {
  std::vector<GameRecord> records;
  long whole = 0;
  std::string warning;
  if (!read_records(path, &records, &whole, &warning, error)) return false;
  if (complete_bytes != nullptr) *complete_bytes = whole;
  if (!warning.empty()) warnings->push_back(warning);
  for (const GameRecord& record : records) {
    const std::string game = printable(path) + ": game " + std::to_string(record.number);
    if (key_.empty()) {
      if (!take_key(record.match_key, path, error)) return false;
      key_origin_ = path;
    }
    KeySize size;
    if (key_run(record.match_key, &size) != key_) {
      const std::string owner = key_origin_.empty() ? "this run" : key_origin_;
      *error = game + " belongs to another match" +
               (key_origin_.empty() ? "" : " than " + key_origin_) + ": " +
               key_difference(record.match_key, key_, owner);
      return false;
    }
    std::string refusal = outside(record, size);
    if (refusal.empty() && check) refusal = check(record);
    if (!refusal.empty()) {
      *error = game + " " + refusal;
      return false;
    }
    // emplace() leaves an existing entry alone, so on a repeat `where` still names the file that
    // first held the number, and the standings are not touched.
    const auto [where, added] = file_of_game_.emplace(record.number, path);
    if (!added || !standings_.add(record)) {
      *error = "game " + std::to_string(record.number) + " appears twice: in " + where->second +
               " and " + printable(path);
      return false;
    }
    games_.emplace(record.number, record);
    planned_games_ = std::max(planned_games_, size.games);
    if (size.shard_count > 1) shard_counts_.insert(size.shard_count);
  }
  return true;
}

std::vector<Entrant> MatchRecords::entrants() const {
  const Schedule& schedule = standings_.schedule();
  std::vector<Entrant> entrants(static_cast<std::size_t>(schedule.engines()));
  for (std::size_t k = 0; k < entrants.size(); ++k) {
    entrants[k].name = "engine " + std::to_string(k + 1);
  }
  // The map runs in number order, so the lowest-numbered game that seats an engine names it and
  // later games do not change the name.
  std::vector<bool> named(entrants.size(), false);
  for (const auto& [number, game] : games_) {
    const Seating seating = schedule.seating(number);
    for (const auto& [engine, name] :
         {std::pair{seating.black, game.black_name}, std::pair{seating.white, game.white_name}}) {
      const auto at = static_cast<std::size_t>(engine);
      // Records come from anywhere: their names are shown as engines' texts are.
      if (!named[at]) entrants[at].name = printable(name);
      named[at] = true;
    }
  }
  const std::vector<std::string> texts = key_engine_texts(key_, schedule.engines(), named_);
  for (std::size_t k = 0; k < entrants.size(); ++k) {
    entrants[k].label = named_ ? entrants[k].name : std::string(1, static_cast<char>('A' + k));
    entrants[k].text = printable(texts[k]);
  }
  return entrants;
}

bool merge_records(const std::vector<std::string>& paths, MatchRecords* records,
                   std::vector<std::string>* warnings, std::string* error) {
  for (const std::string& path : paths) {
    if (access(path.c_str(), R_OK) != 0) {
      *error = "cannot read '" + printable(path) + "'";
      return false;
    }
    // A record being written reads as far as it has come: its whole lines are whole games.
    if (record_in_use(path)) {
      warnings->push_back(path +
                          " is being written by a run still playing: this sums up the games "
                          "it holds so far");
    }
    // A repeated game makes read() fail, so an unchanged count after a successful read means that
    // the file held no game.
    const long before = records->standings().games();
    if (!records->read(path, warnings, error)) return false;
    if (records->standings().games() == before) {
      *error = printable(path) + " holds no games" +
               (paths.size() == 1 ? ": nothing to merge" : "; leave it out to merge the others");
      return false;
    }
  }
  return true;
}

Opening MatchRecords::opening(long index) const {
  OpeningSource source;
  if (OpeningSource::from_description(key_openings(key_), &source)) {
    return source.opening(index);
  }
  const Schedule& schedule = standings_.schedule();
  Opening opening;
  MoveList& shared = opening.moves;
  bool first = true;
  for (const auto& [number, game] : games_) {
    // The index is within a pairing, so games with this pair number count here whichever pairing
    // they belong to.
    if (pair_index(schedule.seating(number).game) != index) continue;
    // A flag marks the first game, not an empty `shared`: once two games have nothing in common,
    // the list must stay empty and not be filled from the next one.
    if (first) {
      opening.start = game.start;
      shared = game.moves;
    }
    first = false;
    // Each further game cuts the list to the start it shares: moves 1 2 3 4 against 1 2 5 leave 1
    // 2.
    std::size_t common = 0;
    while (common < shared.size() && common < game.moves.size() &&
           shared[common] == game.moves[common]) {
      ++common;
    }
    shared.resize(common);
  }
  return opening;
}
