#include "time_use.h"

#include <algorithm>

namespace {

constexpr int kSides = 2;

}  // namespace

TimeUse::TimeUse(Schedule schedule)
    : schedule_(schedule), tallies_(static_cast<std::size_t>(schedule.engines())) {}

void TimeUse::add(const GameRecord& record) {
  const Seating seating = schedule_.seating(record.number);
  const int players[kSides] = {seating.black, seating.white};
  for (int side = 0; side < kSides; ++side) {
    Tally& tally = tallies_[static_cast<std::size_t>(players[side])];
    const TimeControl& control = record.time_controls[side];
    GameClock clock(control);
    bool moved = false;
    // Colours take turns move by move: a pass is a move of its own.
    for (std::size_t k = side; k < record.move_ms.size(); k += kSides) {
      const int ms = record.move_ms[k];
      if (ms == kNoMoveTime) continue;
      moved = true;
      tally.moves++;
      tally.seconds += seconds_of_ms(ms);
      tally.longest = std::max(tally.longest, seconds_of_ms(ms));
      clock.begin_move();
      clock.end_move(std::chrono::milliseconds(ms), Micros{0});
    }
    if (control.kind == TimeControl::Kind::kNone) continue;
    clocked_ = true;
    const bool lost_on_time = record.time_loss && record.forfeit_side == side;
    if (lost_on_time) {
      tally.losses++;
      // The move that lost is no move of the game, but it was asked for: it counts with its time,
      // or, in records that lack it, with all its clock held, which it took at least.
      clock.begin_move();
      double seconds = std::chrono::duration<double>(clock.reading().left).count();
      if (record.time_loss_ms != kNoMoveTime) {
        seconds = seconds_of_ms(record.time_loss_ms);
        tally.moves++;
        tally.seconds += seconds;
      }
      tally.longest = std::max(tally.longest, seconds);
    }
    if (!moved && !lost_on_time) continue;
    tally.clock_games++;
    // The move that lost on time is not recorded; it used all that was left.
    tally.share_sum += lost_on_time ? 1.0
                                    : std::chrono::duration<double>(clock.used()) /
                                          std::chrono::duration<double>(clock.given());
  }
}
