/*
 * Referees one game between two engines, seat 0 as Black and seat 1 as White, and keeps its own
 * position as the authority on legality. Setup starts a new game on both engines and replays the
 * opening. Then each turn gets a move from the side to move, checks it, and passes it to both
 * engines. Steps that fail record a forfeit and return false, which unwinds the loop to the
 * closing step that fills in the result.
 */
#include "game.h"

#include <bit>

namespace {

constexpr int kSides = 2;
// A game has at most one move per square and one forced pass before each of them.
constexpr int kMaxPlies = 2 * kSquareCount;

std::string describe(const Seat& seat, const Failure& failure) {
  return std::string("engine ") + seat.label + " (" + seat.command + "): sent '" + failure.sent +
         "', received " + (failure.received.empty() ? "nothing" : "'" + failure.received + "'") +
         ": " + failure.problem;
}

class Referee {
 public:
  Referee(const GameSetup& setup, const Seat* seats) : setup_(setup), seats_(seats) {
    outcome_.record.number = setup.number;
    outcome_.record.match_key = setup.match_key;
    outcome_.record.date = setup.date;
  }

  GameOutcome run(const std::atomic<bool>& stop, const MoveObserver& observer) {
    if (!prepare()) return finish();
    for (int ply = 1; !position_.game_over; ++ply) {
      // Tested only between plies, so a move being computed is waited for. The early return skips
      // finish(): the outcome gets no position or difference, and the engines are not told of an
      // end.
      if (stop) {
        outcome_.interrupted = true;
        return outcome_;
      }
      const int side = position_.ply_count;
      if (ply > kMaxPlies) {
        forfeit(side, {"", "", "the game ran past " + std::to_string(kMaxPlies) + " plies"});
        break;
      }
      int move = kPass;
      // A forced pass is applied without asking the engine, but tell() still sends it to both.
      if (!must_pass(position_) && !choose(side, &move)) break;
      if (!tell(move)) break;
      if (observer) observer(static_cast<int>(outcome_.record.moves.size()), side, move);
    }
    return finish();
  }

 private:
  // A new game on both engines and the opening.
  bool prepare() {
    outcome_.record.black_name = seats_[0].name;
    outcome_.record.white_name = seats_[1].name;
    Failure failure;
    for (int side = 0; side < kSides; ++side) {
      if (!seats_[side].engine->new_game(&failure)) return forfeit(side, failure);
    }
    // Set before the opening is played, so an engine that refuses an opening move forfeits a game
    // that counts as set up.
    outcome_.set_up = true;
    for (const int move : setup_.opening) {
      if (!tell(move)) return false;
    }
    return true;
  }

  // The engine's move for `side`, checked against the referee's position.
  bool choose(int side, int* move) {
    Failure failure;
    if (!seats_[side].engine->genmove(side, move, &failure)) return forfeit(side, failure);
    if (*move == kPass) {
      failure.problem = "an illegal pass: a square is legal";
      return forfeit(side, failure);
    }
    if ((position_.legal & square_bit(*move)) == 0) {
      failure.problem = "an illegal move";
      return forfeit(side, failure);
    }
    return true;
  }

  // Plays `move` for the side to move on the referee's position and on both engines.
  bool tell(int move) {
    // Read before play() changes the position, since it names the mover.
    const int side = position_.ply_count;
    play(&position_, move);
    outcome_.record.moves.push_back(move);
    Failure failure;
    for (int other = 0; other < kSides; ++other) {
      // The mover hears first: for side 1 the order is seat 1, then seat 0. Whichever seat refuses
      // forfeits, even if the other one chose the move, which stays in the record.
      const int seat = (side + other) % kSides;
      if (!seats_[seat].engine->play(side, move, &failure)) return forfeit(seat, failure);
    }
    return true;
  }

  // Records that the engine playing `side` forfeits; false, for the caller to return.
  bool forfeit(int side, const Failure& failure) {
    outcome_.record.forfeit_side = side;
    outcome_.record.reason = describe(seats_[side], failure);
    return false;
  }

  GameOutcome finish() {
    outcome_.position = position_;
    if (outcome_.record.forfeit_side >= 0) return outcome_;
    outcome_.record.difference = final_disc_difference(position_);
    // Engines are told the discs on the board, while the record gives empty squares to the winner:
    // 40 to 20 with 4 empty is sent as "B+20" but recorded as 24.
    const int raw = std::popcount(position_.black) - std::popcount(position_.white);
    const std::string result = raw > 0   ? "B+" + std::to_string(raw)
                               : raw < 0 ? "W+" + std::to_string(-raw)
                                         : "Draw";
    for (int side = 0; side < kSides; ++side) {
      Failure failure;
      // Both engines are told even if the first fails; only the first failure is kept, and the
      // result stands.
      if (!seats_[side].engine->game_over(result, &failure) && outcome_.after_end.empty()) {
        outcome_.after_end = describe(seats_[side], failure);
      }
    }
    return outcome_;
  }

  // Borrowed, like the seats: both must outlive the referee.
  const GameSetup& setup_;
  const Seat* seats_;
  Othello position_ = kStartPosition;
  GameOutcome outcome_;
};

}  // namespace

GameOutcome play_game(const GameSetup& setup, const Seat seats[2], const std::atomic<bool>& stop,
                      const MoveObserver& observer) {
  return Referee(setup, seats).run(stop, observer);
}
