/*
 * Scores each game in engine A's half points and keeps them by game number; that map rejects
 * duplicates, gives the game count and finds partners, so games may arrive in any order.
 */
#include "standings.h"

namespace {

constexpr int kWin = 2;
constexpr int kDraw = 1;

// Within a pair, engine A has black in the lower-numbered game.
long partner(long game) { return a_plays_black(game) ? game + 1 : game - 1; }

}  // namespace

bool Standings::add(const GameRecord& record) {
  if (has(record.number)) return false;
  const int a_side = a_plays_black(record.number) ? 0 : 1;
  int half_points = 0;
  if (record.forfeit_side >= 0) {
    const int loser = record.forfeit_side == a_side ? 0 : 1;
    // A forfeit still scores as a win and a loss, but adds nothing to the finished games or disc
    // difference.
    tallies_[loser].forfeits++;
    half_points = loser == 0 ? 0 : kWin;
  } else {
    const int a_difference = a_side == 0 ? record.difference : -record.difference;
    half_points = a_difference > 0 ? kWin : a_difference == 0 ? kDraw : 0;
    for (int engine = 0; engine < kEngines; ++engine) {
      tallies_[engine].finished++;
      tallies_[engine].disc_difference += engine == 0 ? a_difference : -a_difference;
    }
  }
  const int points[kEngines] = {half_points, kWin - half_points};
  for (int engine = 0; engine < kEngines; ++engine) {
    Tally& tally = tallies_[engine];
    (points[engine] == kWin ? tally.wins : points[engine] == kDraw ? tally.draws : tally.losses)++;
  }
  half_points_of_a_[record.number] = half_points;
  const auto other = half_points_of_a_.find(partner(record.number));
  // Only the later arrival finds its partner, so a pair counts once: win plus draw is 2 + 1 =
  // index 3.
  if (other != half_points_of_a_.end()) pairs_[half_points + other->second]++;
  return true;
}

double Standings::score() const {
  // Avoids 0 / 0 before the first game.
  if (games() == 0) return 0;
  const Tally& a = tallies_[0];
  return (a.wins + 0.5 * a.draws) / static_cast<double>(games());
}

std::array<long, 3> Standings::unpaired() const {
  std::array<long, 3> counts{};
  for (const auto& [game, half_points] : half_points_of_a_) {
    if (!has(partner(game))) counts[static_cast<std::size_t>(half_points)]++;
  }
  return counts;
}
