/*
 * Files each game of a run under its pairing and sums the pairings back up per engine. The
 * schedule turns a run-wide game number into a pairing and a number within it, and add() stores
 * the game there. Totals, scores and ratings are worked out from the pairings on every call, so no
 * running sum can fall out of step.
 */
#include "tournament_standings.h"

namespace {

constexpr double kHalf = 0.5;

long games_of(const Tally& tally) { return tally.wins + tally.draws + tally.losses; }

}  // namespace

// The other members read schedule_, not the moved-from parameter, so schedule_ must stay declared
// first.
TournamentStandings::TournamentStandings(Schedule schedule)
    : schedule_(std::move(schedule)),
      pairings_(static_cast<std::size_t>(schedule_.pairing_count())),
      time_use_(schedule_) {}

bool TournamentStandings::add(const GameRecord& record) {
  if (has(record.number)) return false;
  const Seating seating = schedule_.seating(record.number);
  GameRecord in_pairing = record;
  in_pairing.number = seating.game;
  // The pairing decides first: if it refuses the game, neither the number nor the clock use is
  // recorded.
  if (!pairings_[static_cast<std::size_t>(seating.pairing)].add(in_pairing)) return false;
  numbers_.insert(record.number);
  // Takes the original record, since TimeUse seats the engines by the run-wide number.
  time_use_.add(record);
  return true;
}

long TournamentStandings::adjudicated() const {
  long games = 0;
  // One side per pairing is enough, as a game belongs to a single pairing.
  for (const Standings& pairing : pairings_) games += pairing.tally(0).adjudicated;
  return games;
}

Tally TournamentStandings::tally(int engine) const {
  Tally sum;
  for (int index = 0; index < schedule_.pairing_count(); ++index) {
    const Pairing& pairing = schedule_.pairings()[static_cast<std::size_t>(index)];
    if (pairing.first != engine && pairing.second != engine) continue;
    const Tally& part =
        pairing.first == engine ? this->pairing(index).tally(0) : this->pairing(index).tally(1);
    sum.wins += part.wins;
    sum.draws += part.draws;
    sum.losses += part.losses;
    sum.forfeits += part.forfeits;
    sum.finished += part.finished;
    sum.adjudicated += part.adjudicated;
    sum.disc_difference += part.disc_difference;
  }
  return sum;
}

double TournamentStandings::score(int engine) const {
  const Tally sum = tally(engine);
  const long games = games_of(sum);
  // Three wins, two draws and a loss give 4 / 6, about 0.667.
  return games > 0 ? (sum.wins + kHalf * sum.draws) / static_cast<double>(games) : 0;
}

RatingFit TournamentStandings::ratings() const {
  std::vector<PairingResults> results;
  for (int index = 0; index < schedule_.pairing_count(); ++index) {
    const Pairing& pairing = schedule_.pairings()[static_cast<std::size_t>(index)];
    results.push_back({pairing.first, pairing.second, this->pairing(index).pairs(),
                       this->pairing(index).unpaired()});
  }
  return fit_ratings(schedule_.engines(), results, rating_anchor_);
}
