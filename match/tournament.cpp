/*
 * Lays out which engines meet in which game, and writes and reads the key text that identifies a
 * run. A schedule lists its pairings once; seating() and number() then convert by arithmetic
 * between run-wide numbers and games within a pairing. run_key() joins the kind, engines, openings
 * and clocks with fixed separators, and the functions after it take the key apart by the same
 * separators, so the two sides must change together.
 */
#include "tournament.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace {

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
constexpr const char* kKeySeparator = " | ";
constexpr const char* kKeyCount = " of ";
constexpr const char* kKeyOpenings = " | openings ";
constexpr const char* kKeyClock = " | clock ";

// Engine k's mark in a key: "A", "B" in the two-engine form, else its number.
std::string key_label(std::size_t k, bool named) {
  return named ? std::to_string(k + 1) : std::string(1, static_cast<char>('A' + k));
}
constexpr int kFirstSuffix = 2;

}  // namespace

const char* kind_name(TournamentKind kind) {
  for (const KindName& known : kKindNames) {
    if (known.kind == kind) return known.name;
  }
  return "";
}

bool tournament_from_name(const std::string& name, TournamentKind* kind) {
  for (const KindName& known : kKindNames) {
    // "match" has a name for use in keys but is refused here.
    if (name == known.name && known.kind != TournamentKind::kMatch) {
      *kind = known.kind;
      return true;
    }
  }
  return false;
}

Schedule::Schedule(TournamentKind kind, int engines) : kind_(kind), engines_(engines) {
  if (kind == TournamentKind::kRoundRobin) {
    for (int first = 0; first < engines; ++first) {
      // Four engines give 0-1, 0-2, 0-3, 1-2, 1-3, 2-3. This order fixes the pairing indices and
      // so the number of every game.
      for (int second = first + 1; second < engines; ++second) pairings_.push_back({first, second});
    }
  } else {
    // Engine 0 meets each of the others; with two engines that is the single pairing of a match.
    for (int second = 1; second < engines; ++second) pairings_.push_back({0, second});
  }
}

// Numbers start at 1, and there must be at least one pairing to divide by. Pairs of games go round
// the pairings in turn: with three pairings, number 9 is in pair 4, hence pairing 1 in its second
// round, as game 3 there. Odd games give black to the pairing's first engine, and game 10 swaps
// the colours.
Seating Schedule::seating(long number) const {
  const long count = pairing_count();
  const long pair = (number - 1) / kPairGames;
  const long in_pair = (number - 1) % kPairGames;
  Seating seating;
  seating.pairing = static_cast<int>(pair % count);
  seating.game = (pair / count) * kPairGames + in_pair + 1;
  const Pairing& pairing = pairings_[static_cast<std::size_t>(seating.pairing)];
  const bool first_is_black = seating.game % 2 == 1;
  seating.black = first_is_black ? pairing.first : pairing.second;
  seating.white = first_is_black ? pairing.second : pairing.first;
  return seating;
}

// The inverse of seating(): with three pairings, game 3 of pairing 1 is in pair 1 * 3 + 1 = 4,
// which gives number 9.
long Schedule::number(int pairing, long game) const {
  const long pair = ((game - 1) / kPairGames) * pairing_count() + pairing;
  return pair * kPairGames + (game - 1) % kPairGames + 1;
}

std::vector<std::string> unique_names(const std::vector<std::string>& given,
                                      const std::vector<std::string>& answers) {
  // All given names are reserved before any answer is used, so an answer never takes a name given
  // to a later engine.
  std::set<std::string> taken(given.begin(), given.end());
  std::vector<std::string> names = given;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (!names[k].empty()) continue;
    std::string name = answers[k];
    // Two unnamed engines that both answer "x" become "x" and "x-2". Names that were given stay as
    // they are, even when equal.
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
    // Removes the separator after the last engine, since the openings mark brings its own; this
    // form needs at least one engine.
    key.erase(key.size() - std::string(kKeySeparator).size());
  }
  key += kKeyOpenings + openings;
  const bool shared =
      std::all_of(clocks.begin(), clocks.end(),
                  [&clocks](const std::string& clock) { return clock == clocks[0]; });
  // all_of is true for an empty list, so emptiness is tested before clocks[0] is read. Without any
  // clock the key ends at the openings.
  if (shared && (clocks.empty() || clocks[0].empty())) return key;
  key += kKeyClock;
  if (shared) return key + clocks[0];
  for (std::size_t k = 0; k < clocks.size(); ++k) {
    key += (k > 0 ? ", " : "") + key_label(k, named) + " " +
           (clocks[k].empty() ? std::string("none") : clocks[k]);
  }
  return key;
}

std::string key_openings(const std::string& key) {
  // Searches from the end, so the same words inside an engine's text are passed over.
  const std::size_t at = key.rfind(kKeyOpenings);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + std::string(kKeyOpenings).size();
  // Without a clock part find gives npos, and the length is then so large that substr takes the
  // rest of the key.
  return key.substr(begin, key.find(kKeyClock, begin) - begin);
}

bool schedule_of_key(const std::string& key, Schedule* schedule, bool* named) {
  if (key.rfind("A ", 0) == 0) {
    *schedule = Schedule();
    *named = false;
    return true;
  }
  const std::size_t of = key.find(kKeyCount);
  const std::size_t end = key.find(kKeySeparator);
  // The count must come before the first separator; an " of " further on belongs to some other
  // part of the key.
  if (of == std::string::npos || end == std::string::npos || of > end) return false;
  const std::string name = key.substr(0, of);
  const std::size_t count_at = of + std::string(kKeyCount).size();
  const std::string count = key.substr(count_at, end - count_at);
  for (const KindName& known : kKindNames) {
    if (name != known.name) continue;
    const int engines = std::atoi(count.c_str());
    const bool pair = known.kind == TournamentKind::kMatch;
    // Comparing with the number written back rejects counts that atoi would half accept, such as
    // "3x" or "03".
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
    // Each search starts where the previous engine's text began, so the marks must appear in
    // engine order.
    const std::size_t start = key.find(mark(engine), at);
    // One missing mark gives up on the whole key: the result still has one text per engine, all
    // empty.
    if (start == std::string::npos) return std::vector<std::string>(engines);
    at = start + mark(engine).size();
    const std::size_t end =
        engine + 1 < engines ? key.find(mark(engine + 1), at) : key.rfind(kKeyOpenings);
    texts.push_back(key.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return texts;
}
