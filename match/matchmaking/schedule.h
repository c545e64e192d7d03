// Who plays whom: the pairings of a match or a tournament, and the rule that gives every game
// number its pairing, its opening and its engines by colour. The games of all pairings are
// interleaved pair by pair (pair q of the run belongs to pairing q modulo the number of
// pairings), so that a run stopped early, or a shard, holds every pairing alike; within a pairing
// the numbering is a two-engine match's: its game k plays opening (k - 1) / 2, with the pairing's
// first engine as Black when k is odd.
#pragma once

#include <string>
#include <vector>

constexpr int kEngines = 2;  // engine A (index 0) and engine B

// Within a match, or a pairing of a tournament: game k plays opening (k - 1) / 2, with engine A
// (the pairing's first) as Black when k is odd, so the two games of a pair share an opening with
// colours swapped.
constexpr long pair_index(long game) { return (game - 1) / 2; }
constexpr bool a_plays_black(long game) { return game % 2 == 1; }

// The part of a match one process plays: the pairs whose index is `index` modulo `count`, so that
// the two games of a pair stay together and each part sums up on its own.
struct Shard {
  long index = 0;
  long count = 1;
  bool holds(long game) const { return pair_index(game) % count == index; }
};

enum class TournamentKind {
  kMatch,       // two engines
  kGauntlet,    // the first engine against each of the others
  kRoundRobin,  // every engine against every other
};

// "match", "gauntlet", "round-robin".
const char* kind_name(TournamentKind kind);
// False when `name` is no tournament that --tournament takes.
bool tournament_from_name(const std::string& name, TournamentKind* kind);

struct Pairing {
  int first = 0;  // engine indices; the first is Black in the odd games of the pairing
  int second = 1;
};

// Where one game of the run belongs.
struct Seating {
  int pairing = 0;
  long game = 1;  // its number within the pairing, from 1
  int black = 0;  // engine indices
  int white = 1;
};

class Schedule {
 public:
  // A two-engine match.
  Schedule() : Schedule(TournamentKind::kMatch, 2) {}
  Schedule(TournamentKind kind, int engines);

  TournamentKind kind() const { return kind_; }
  int engines() const { return engines_; }
  const std::vector<Pairing>& pairings() const { return pairings_; }

  // The game with number `number` (from 1) of the run.
  Seating seating(long number) const;
  // The number in the run of game `game` of pairing `pairing`.
  long number(int pairing, long game) const;
  // The highest game number of a run with `games` games per pairing; numbers up to it whose game
  // within its pairing is beyond `games` (the missing partner of an odd count) are not played.
  long last_number(long games) const { return number(pairing_count() - 1, games); }
  int pairing_count() const { return static_cast<int>(pairings_.size()); }
  // The most games per pairing whose numbers all fit in a long.
  long most_games() const;
  // How many games `shard` holds of a run with `games` games per pairing, counted without going
  // through them: a run of any size starts at once.
  long games_in(long games, const Shard& shard) const;

 private:
  TournamentKind kind_;
  int engines_;
  std::vector<Pairing> pairings_;
};

// An engine of the run as summaries, records and pages show it.
struct Entrant {
  std::string name;   // the given name, or the engine's own answer made unique
  std::string label;  // in the text of a run: "A" or "B" for --black and --white, else the name
  std::string text;   // its command line
};

// Every engine's name: the given one (`given`, empty for none) as it is, else its answer made
// unique with "-2", "-3", ... ("Vesk", "Vesk-2").
std::vector<std::string> unique_names(const std::vector<std::string>& given,
                                      const std::vector<std::string>& answers);

// The key that records carry to tell the games of one run from another's: the engines' command
// lines and the openings. Engines given as --black and --white keep the two-engine form
// "A CMD | B CMD | openings ..."; engines given with --engine lead with the kind and their count,
// "round-robin of 3 | 1 ... | 2 ... | 3 ... | openings ...", so that a merge finds the schedule.
// Games on a clock are another run: `clocks` holds each engine's time control as records write
// it (empty for none); the key then ends "| clock 10+0.1" when all engines share one, else
// "| clock A 10+0.1, B none" (with the engines' numbers when named). A run without a clock keeps
// the key it always had.
std::string run_key(TournamentKind kind, const std::vector<std::string>& engine_texts, bool named,
                    const std::string& openings, const std::vector<std::string>& clocks);
// A run whose games are adjudicated once `empties` squares or fewer are empty is another run: its
// key then ends "| adjudicate 16" (before its size); `empties` 0 keeps the key as it is.
std::string adjudicated_run(const std::string& run, int empties);
// The empty squares at which the games of the run that `key` names are adjudicated, or 0.
int key_adjudication(const std::string& key);
// What a run plays, which ends its key: the games planned per pairing, " | games 200", and for a
// shard the pairs it plays, " | games 200 | shard 1/4". Shards of one run, and a run resumed with
// a larger --games, differ only here. Records written before runs knew their size end without it.
struct KeySize {
  long games = 0;  // per pairing; 0 when the key does not say
  long shard_index = 0;
  long shard_count = 1;  // 1: the whole run
};
// `run` (from run_key) with `size` after it.
std::string sized_key(const std::string& run, const KeySize& size);
// The run that `key` names, without its size, which goes to `size` when given.
std::string key_run(const std::string& key, KeySize* size = nullptr);
// "shard 1/4", or "the whole run" for a count of 1.
std::string shard_text(const KeySize& size);
// Which part of the runs that two keys name differs, as "its openings are X, OTHER's Y" with
// `other` naming the owner of `other_key`; empty when they name the same run.
std::string key_difference(const std::string& key, const std::string& other_key,
                           const std::string& other);
// The openings part of a run key: "random 8 plies, seed 1".
std::string key_openings(const std::string& key);
// The command lines of the `engines` engines in a run key.
std::vector<std::string> key_engine_texts(const std::string& key, int engines, bool named);
// The schedule of the run that `key` names, and whether its engines were named; false when the
// key is of neither form.
bool schedule_of_key(const std::string& key, Schedule* schedule, bool* named);
