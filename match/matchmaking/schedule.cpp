/*
 * Turns game numbers into pairings and colours, counts a shard's share of a run, and writes and
 * reads the text key that names a run. A key is built from left to right: engines, openings,
 * clocks, then the adjudication, games and shard parts that later functions append. Readers work
 * back from the right end, so `key_run` drops the size before adjudication, clock and openings are
 * looked for. A part that is left out stands for its default, and two keys are compared part by
 * part to word the first difference.
 */
#include "schedule.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>

namespace {

// Pairs a kind with the word for it, which serves both for messages and inside keys, so changing a
// spelling also changes which keys can be read back.
struct KindName {
  TournamentKind kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {TournamentKind::kMatch, "match"},
    {TournamentKind::kGauntlet, "gauntlet"},
    {TournamentKind::kRoundRobin, "round-robin"},
};

// The two games of a pair in a pairing.
constexpr long kPairGames = 2;
// These markers are both written and searched for, spaces included. A marker changed here no
// longer matches keys written with the old text.
constexpr const char* kKeySeparator = " | ";
constexpr const char* kKeyCount = " of ";
constexpr const char* kKeyOpenings = " | openings ";
constexpr const char* kKeyClock = " | clock ";
constexpr const char* kKeyAdjudicate = " | adjudicate ";
constexpr const char* kKeyGames = " | games ";
constexpr const char* kKeyShard = " | shard ";
// Sizes read from keys stay far from overflowing the sums a merge makes of them; no run plays
// that many games anyway.
constexpr std::size_t kMaxKeyDigits = 15;

// Engine k's mark in a key: "A", "B" in the two-engine form, else its number.
std::string key_label(std::size_t k, bool named) {
  return named ? std::to_string(k + 1) : std::string(1, static_cast<char>('A' + k));
}
// The first engine to repeat a name becomes "-2", the next "-3".
constexpr int kFirstSuffix = 2;

// Takes digits only, so a sign, a space or an empty text is refused and `value` keeps what it
// held. Leading zeros pass: "007" gives 7.
bool whole_number(const std::string& text, long* value) {
  if (text.empty() || text.size() > kMaxKeyDigits ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  *value = std::atol(text.c_str());
  return true;
}

// Cuts "MARKER VALUE" off the end of `key` when it ends so and `read` takes the VALUE.
template <typename Read>
bool cut_part(std::string* key, const std::string& marker, const Read& read) {
  // Only the last marker is tried. If `read` refuses what follows it, `key` stays whole, even if
  // an earlier marker has a readable value.
  const std::size_t at = key->rfind(marker);
  if (at == std::string::npos || !read(key->substr(at + marker.size()))) return false;
  key->erase(at);
  return true;
}

// The run without its adjudication part.
std::string without_adjudication(const std::string& run) {
  std::string rest = run;
  cut_part(&rest, kKeyAdjudicate, [](const std::string& value) {
    long empties = 0;
    return whole_number(value, &empties);
  });
  // When the end is no adjudication part, the run comes back unchanged; `key_adjudication` relies
  // on that to tell the two cases apart.
  return rest;
}

// The clock part of a run (the text after " | clock "), "none" without one.
std::string key_clock(const std::string& run) {
  const std::string rest = without_adjudication(run);
  const std::size_t at = rest.rfind(kKeyClock);
  return at == std::string::npos ? "none" : rest.substr(at + std::string(kKeyClock).size());
}

// What kind of run a key names, for messages.
std::string run_shape(const std::string& run) {
  Schedule schedule;
  bool named = false;
  // A run that cannot be parsed still gets a shape, so two unreadable runs count as alike here and
  // `key_difference` goes on to their other parts.
  if (!schedule_of_key(run, &schedule, &named)) return "unknown";
  if (!named) return "a match of --black and --white";
  return std::string(kind_name(schedule.kind())) + " of " + std::to_string(schedule.engines()) +
         " engines given with --engine";
}

}  // namespace

const char* kind_name(TournamentKind kind) {
  for (const KindName& known : kKindNames) {
    if (known.kind == kind) return known.name;
  }
  return "";
}

bool tournament_from_name(const std::string& name, TournamentKind* kind) {
  for (const KindName& known : kKindNames) {
    // A plain match is in the table but is refused here, so "match" returns false like an unknown
    // word.
    if (name == known.name && known.kind != TournamentKind::kMatch) {
      *kind = known.kind;
      return true;
    }
  }
  return false;
}

// The order of `pairings_` fixes each pairing's index and through it the game numbers. A round
// robin of 4 engines lists 0-1, 0-2, 0-3, 1-2, 1-3, 2-3; the other kinds set engine 0 against each
// later one, which for two engines is the single pairing 0-1.
Schedule::Schedule(TournamentKind kind, int engines) : kind_(kind), engines_(engines) {
  if (kind == TournamentKind::kRoundRobin) {
    for (int first = 0; first < engines; ++first) {
      for (int second = first + 1; second < engines; ++second) pairings_.push_back({first, second});
    }
  } else {
    for (int second = 1; second < engines; ++second) pairings_.push_back({0, second});
  }
}

// Pairs of games are dealt to the pairings in turn, so all pairings advance together. With 3
// pairings, pair 4 belongs to pairing 4 % 3 = 1 and is that pairing's second pair (4 / 3 = 1),
// which makes its games 3 and 4.
Seating Schedule::seating(long number) const {
  const long count = pairing_count();
  const long pair = pair_index(number);
  const long in_pair = (number - 1) % kPairGames;
  Seating seating;
  seating.pairing = static_cast<int>(pair % count);
  seating.game = (pair / count) * kPairGames + in_pair + 1;
  const Pairing& pairing = pairings_[static_cast<std::size_t>(seating.pairing)];
  const bool first_is_black = a_plays_black(seating.game);
  seating.black = first_is_black ? pairing.first : pairing.second;
  seating.white = first_is_black ? pairing.second : pairing.first;
  return seating;
}

// The inverse of `seating`: it rebuilds the run-wide pair from the pairing's own pair and keeps
// the place within the pair.
long Schedule::number(int pairing, long game) const {
  const long pair = pair_index(game) * pairing_count() + pairing;
  return pair * kPairGames + (game - 1) % kPairGames + 1;
}

long Schedule::most_games() const {
  // The highest number, number(pairing_count() - 1, games), is below games * pairings + 2 *
  // pairings.
  return std::numeric_limits<long>::max() / pairing_count() - kPairGames;
}

long Schedule::games_in(long games, const Shard& shard) const {
  // The run's pairs are numbered from 0 across all pairings, pair q of pairing q modulo the
  // count; the shard holds those q that are its index modulo its count.
  const long pairings = pairing_count();
  // Rounds up, so an odd number of games still counts its last, half-filled pair.
  const long pairs_per_pairing = (games + 1) / kPairGames;
  const long pairs = pairs_per_pairing * pairings;
  const auto held = [&shard](long pair) { return pair % shard.count == shard.index; };
  // Counts the q below `pairs` that leave the shard's index as remainder. For 3 games in each of 3
  // pairings there are 6 pairs; shard 1 of 4 holds pairs 1 and 5, and (6 - 1 - 1) / 4 + 1 = 2.
  const long shard_pairs = pairs > shard.index ? (pairs - 1 - shard.index) / shard.count + 1 : 0;
  long count = shard_pairs * kPairGames;
  // An odd count leaves each pairing's last pair a game short.
  if (games % kPairGames != 0) {
    for (long pairing = 0; pairing < pairings; ++pairing) {
      // The short pairs are the last `pairings` ones. In the example above these are 3, 4 and 5,
      // of which the shard holds 5, so its 4 games become 3.
      count -= held((pairs_per_pairing - 1) * pairings + pairing) ? 1 : 0;
    }
  }
  return count;
}

std::vector<std::string> unique_names(const std::vector<std::string>& given,
                                      const std::vector<std::string>& answers) {
  // All given names are reserved before any answer is used, so an early engine cannot take a name
  // given to a later one. Given names are kept as they are, even when two are equal. `answers`
  // needs an entry for each engine without a given name.
  std::set<std::string> taken(given.begin(), given.end());
  std::vector<std::string> names = given;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!names[k].empty()) continue;
    std::string name = answers[k];
    for (int suffix = kFirstSuffix; taken.count(name) > 0; ++suffix) {
      name = answers[k] + "-" + std::to_string(suffix);
    }
    taken.insert(name);
    names[k] = name;
  }
  return names;
}

std::string run_key(TournamentKind kind, const std::vector<std::string>& engine_texts, bool named,
                    const std::string& openings, const std::vector<std::string>& clocks) {
  std::string key;
  if (named) {
    key = std::string(kind_name(kind)) + kKeyCount + std::to_string(engine_texts.size());
    for (std::size_t k = 0; k < engine_texts.size(); ++k) {
      key += kKeySeparator + key_label(k, named) + " " + engine_texts[k];
    }
  } else {
    for (std::size_t k = 0; k < engine_texts.size(); ++k) {
      key += key_label(k, named) + " " + engine_texts[k] + kKeySeparator;
    }
    // Each engine text was followed by a separator; the last is dropped because the openings
    // marker brings its own. This needs at least one engine.
    key.erase(key.size() - std::string(kKeySeparator).size());
  }
  key += kKeyOpenings + openings;
  // `all_of` is true for an empty list without calling the lambda, so `clocks[0]` is not read
  // then; the next line tests for empty first for the same reason.
  const bool shared =
      std::all_of(clocks.begin(), clocks.end(),
                  [&clocks](const std::string& clock) { return clock == clocks[0]; });
  if (shared && (clocks.empty() || clocks[0].empty())) return key;
  key += kKeyClock;
  if (shared) return key + clocks[0];
  // Differing clocks are listed by engine mark, with "none" for an engine without one, as in " |
  // clock A x, B none".
  for (std::size_t k = 0; k < clocks.size(); ++k) {
    key += (k > 0 ? ", " : "") + key_label(k, named) + " " +
           (clocks[k].empty() ? std::string("none") : clocks[k]);
  }
  return key;
}

// Zero adds nothing, so a run played out has the same key as one that never mentions adjudication.
std::string adjudicated_run(const std::string& run, int empties) {
  return empties > 0 ? run + kKeyAdjudicate + std::to_string(empties) : run;
}

int key_adjudication(const std::string& key) {
  const std::string run = key_run(key);
  const std::string rest = without_adjudication(run);
  // `rest` is a prefix of `run`, so its length plus the marker's is where the number starts.
  return rest == run ? 0 : std::atoi(run.substr(rest.size() + std::strlen(kKeyAdjudicate)).c_str());
}

std::string sized_key(const std::string& run, const KeySize& size) {
  std::string key = run + kKeyGames + std::to_string(size.games);
  if (size.shard_count > 1) {
    key += kKeyShard + std::to_string(size.shard_index) + "/" + std::to_string(size.shard_count);
  }
  return key;
}

std::string key_run(const std::string& key, KeySize* size) {
  std::string run = key;
  KeySize read;
  // The shard goes first because it is written last. A refused shard part, such as "5/3", stays in
  // place and makes the games value unreadable, so the whole key then counts as run.
  cut_part(&run, kKeyShard, [&read](const std::string& value) {
    const std::size_t slash = value.find('/');
    return slash != std::string::npos && whole_number(value.substr(0, slash), &read.shard_index) &&
           whole_number(value.substr(slash + 1), &read.shard_count) &&
           read.shard_index < read.shard_count;
  });
  // A shard without the games before it is no size this runner writes: the key is all run.
  if (!cut_part(&run, kKeyGames, [&read](const std::string& value) {
        return whole_number(value, &read.games) && read.games > 0;
      })) {
    if (size != nullptr) *size = KeySize();
    return key;
  }
  if (size != nullptr) *size = read;
  return run;
}

std::string shard_text(const KeySize& size) {
  if (size.shard_count <= 1) return "the whole run";
  return "shard " + std::to_string(size.shard_index) + "/" + std::to_string(size.shard_count);
}

std::string key_difference(const std::string& key, const std::string& other_key,
                           const std::string& other) {
  // Sizes are dropped before comparing, so shards of one run, or runs of different length, show no
  // difference.
  const std::string run = key_run(key);
  const std::string other_run = key_run(other_key);
  if (run == other_run) return "";
  const auto differs = [&other](const std::string& part, const std::string& mine,
                                const std::string& theirs) {
    return "its " + part + " '" + mine + "', " + other + "'s '" + theirs + "'";
  };
  const std::string shape = run_shape(run);
  const std::string other_shape = run_shape(other_run);
  // Equal shapes mean the same kind and number of engines, which lets one schedule and one `named`
  // serve for splitting both keys below.
  if (shape != other_shape) return differs("run is", shape, other_shape);
  Schedule schedule;
  bool named = false;
  schedule_of_key(run, &schedule, &named);
  const std::vector<std::string> texts = key_engine_texts(run, schedule.engines(), named);
  const std::vector<std::string> other_texts =
      key_engine_texts(other_run, schedule.engines(), named);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (texts[k] != other_texts[k]) {
      return differs("engine " + key_label(k, named) + " is", texts[k], other_texts[k]);
    }
  }
  if (key_openings(run) != key_openings(other_run)) {
    return differs("openings are", key_openings(run), key_openings(other_run));
  }
  if (key_clock(run) != key_clock(other_run)) {
    return differs("clock is", key_clock(run), key_clock(other_run));
  }
  const auto adjudication = [](const std::string& part) {
    const int empties = key_adjudication(part);
    return empties > 0 ? "at " + std::to_string(empties) + " empty squares" : std::string("none");
  };
  if (adjudication(run) != adjudication(other_run)) {
    return differs("adjudication is", adjudication(run), adjudication(other_run));
  }
  // Reached when the runs differ in a way none of the parts above shows, so both are quoted whole.
  return differs("match key is", run, other_run);
}

std::string key_openings(const std::string& key) {
  const std::string run = without_adjudication(key_run(key));
  const std::size_t at = run.rfind(kKeyOpenings);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + std::string(kKeyOpenings).size();
  // Without a clock part `find` gives npos, and the huge length that results makes `substr` run to
  // the end.
  return run.substr(begin, run.find(kKeyClock, begin) - begin);
}

bool schedule_of_key(const std::string& key, Schedule* schedule, bool* named) {
  // The two-engine form starts with the mark "A " and names no kind or count. On failure further
  // down, neither output is written.
  if (key.rfind("A ", 0) == 0) {
    *schedule = Schedule();
    *named = false;
    return true;
  }
  const std::size_t of = key.find(kKeyCount);
  const std::size_t end = key.find(kKeySeparator);
  if (of == std::string::npos || end == std::string::npos || of > end) return false;
  const std::string name = key.substr(0, of);
  const std::size_t count_at = of + std::string(kKeyCount).size();
  const std::string count = key.substr(count_at, end - count_at);
  for (const KindName& known : kKindNames) {
    if (name != known.name) continue;
    const int engines = std::atoi(count.c_str());
    const bool pair = known.kind == TournamentKind::kMatch;
    // Comparing with the number written back refuses "03" or "3x", which `atoi` alone would
    // accept.
    if (count != std::to_string(engines) || engines < 2 || (pair && engines != 2)) return false;
    *schedule = Schedule(known.kind, engines);
    *named = true;
    return true;
  }
  return false;
}

std::vector<std::string> key_engine_texts(const std::string& key, int engines, bool named) {
  // Engine k's text starts after its mark ("| 2 ", or "B " in the two-engine form) and ends at
  // the next engine's mark or at the openings.
  const auto mark = [named](int engine) {
    return (named || engine > 0 ? std::string(kKeySeparator) : std::string()) +
           key_label(static_cast<std::size_t>(engine), named) + " ";
  };
  std::vector<std::string> texts;
  std::size_t at = 0;
  for (int engine = 0; engine < engines; ++engine) {
    const std::size_t start = key.find(mark(engine), at);
    // One missing mark blanks all the texts, so the result has `engines` entries and callers can
    // index it.
    if (start == std::string::npos) return std::vector<std::string>(engines);
    at = start + mark(engine).size();
    // In "A x | B y | openings z", engine 0's text ends at " | B " and engine 1's at the last
    // openings marker, giving "x" and "y".
    const std::size_t end =
        engine + 1 < engines ? key.find(mark(engine + 1), at) : key.rfind(kKeyOpenings);
    texts.push_back(key.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return texts;
}
