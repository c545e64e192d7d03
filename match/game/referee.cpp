#include "referee.h"

#include <bit>
#include <cstdio>

#include "search.h"

namespace {

constexpr int kSides = 2;
// A game has at most one move per square and one forced pass before each of them.
constexpr int kMaxPlies = 2 * kSquareCount;

// Seconds with three decimals, for messages.
std::string seconds_text(Micros time) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", std::chrono::duration<double>(time).count());
  return text;
}

// A result as the engines are told it: "B+12", "W+4" or "Draw".
std::string result_text(int black_ahead) {
  return black_ahead > 0   ? "B+" + std::to_string(black_ahead)
         : black_ahead < 0 ? "W+" + std::to_string(-black_ahead)
                           : "Draw";
}

std::string describe(const Seat& seat, const Failure& failure) {
  return std::string("engine ") + seat.label + " (" + seat.command + "): sent '" + failure.sent +
         "', received " + (failure.received.empty() ? "nothing" : "'" + failure.received + "'") +
         ": " + failure.problem;
}

class Referee {
 public:
  Referee(const GameSetup& setup, const Seat* seats)
      : setup_(setup),
        seats_(seats),
        position_(setup.opening.start),
        clocks_{GameClock(seats[0].time_control), GameClock(seats[1].time_control)} {
    outcome_.record.number = setup.number;
    outcome_.record.match_key = setup.match_key;
    outcome_.record.date = setup.date;
    outcome_.record.start = setup.opening.start;
    for (int side = 0; side < kSides; ++side) {
      outcome_.record.time_controls[side] = seats[side].time_control;
    }
  }

  GameOutcome run(const std::atomic<bool>& stop, const MoveObserver& observer) {
    if (!prepare()) return finish();
    for (int ply = 1; !position_.game_over; ++ply) {
      if (stop) {
        outcome_.interrupted = true;
        return outcome_;
      }
      if (adjudicate()) break;
      const int side = position_.ply_count;
      if (ply > kMaxPlies) {
        forfeit(side, {"", "", "the game ran past " + std::to_string(kMaxPlies) + " plies"});
        break;
      }
      int move = kPass;
      Micros used{-1};
      std::optional<double> eval;
      // A pass due is applied here, unless the engine's protocol asks it for its passes too.
      if ((!must_pass(position_) || seats_[side].engine->asked_to_pass()) &&
          !choose(side, &move, &used, &eval)) {
        break;
      }
      if (!tell(move, used, eval)) break;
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
    const TimeControl controls[kSides] = {seats_[0].time_control, seats_[1].time_control};
    const bool clocked = on_clock(0) || on_clock(1);
    for (int side = 0; side < kSides; ++side) {
      Engine* engine = seats_[side].engine;
      if (!engine->new_game_from(setup_.opening.start, &failure) ||
          (clocked && !engine->time_controls(side, controls, &failure))) {
        return forfeit(side, failure);
      }
    }
    outcome_.set_up = true;
    for (const int move : setup_.opening.moves) {
      if (!tell(move, Micros{-1}, std::nullopt)) return false;
    }
    return true;
  }

  bool on_clock(int side) const {
    return seats_[side].time_control.kind != TimeControl::Kind::kNone;
  }

  // The engine's move for `side`, checked against the referee's position and its clock; `used`
  // gets the time it took and `eval` what the engine said of it.
  bool choose(int side, int* move, Micros* used, std::optional<double>* eval) {
    Engine* engine = seats_[side].engine;
    Failure failure;
    if (on_clock(side)) {
      clocks_[side].begin_move();
      const ClockReading readings[kSides] = {clocks_[0].reading(), clocks_[1].reading()};
      if (!engine->clocks(readings, &failure)) return forfeit(side, failure);
      engine->limit_next_answer(clocks_[side].allowance(setup_.time_margin));
    }
    const bool answered = engine->genmove(side, move, &failure);
    *used = engine->answer_time();
    *eval = engine->move_eval();
    if (on_clock(side) && (answered || failure.past_limit)) {
      // Below zero when earlier moves ate into the margin: the message says so.
      const Micros left = clocks_[side].balance();
      if (!answered) {
        failure.problem = "lost on time: no answer within its " + seconds_text(left) +
                          " and the margin of " + seconds_text(setup_.time_margin);
        return lose_on_time(side, failure);
      }
      if (!clocks_[side].end_move(*used, setup_.time_margin)) {
        failure.problem = "lost on time: it took " + seconds_text(*used) + " with " +
                          seconds_text(left) + " on its clock and a margin of " +
                          seconds_text(setup_.time_margin);
        return lose_on_time(side, failure);
      }
    }
    if (!answered) return forfeit(side, failure);
    if (must_pass(position_)) {
      if (*move == kPass) return true;
      failure.problem = "an illegal move: a pass is due";
      return forfeit(side, failure);
    }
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

  // Plays `move`, which took `used` (negative when it was not asked for) and which its engine
  // valued `eval`, for the side to move on the referee's position and on both engines.
  bool tell(int move, Micros used, std::optional<double> eval) {
    const int side = position_.ply_count;
    play(&position_, move);
    outcome_.record.moves.push_back(move);
    outcome_.record.move_ms.push_back(used < Micros{0} ? kNoMoveTime : move_time_ms(used));
    outcome_.record.move_evals.push_back(eval);
    Failure failure;
    for (int other = 0; other < kSides; ++other) {
      const int seat = (side + other) % kSides;
      if (!seats_[seat].engine->play_timed(side, move, used, &failure)) {
        return forfeit(seat, failure);
      }
    }
    return true;
  }

  // Ends the game with perfect play's result once few enough squares are empty; true when it did.
  bool adjudicate() {
    const int empties = kSquareCount - std::popcount(position_.black | position_.white);
    if (setup_.adjudicate_empties == 0 || empties > setup_.adjudicate_empties) return false;
    // One table per game slot's thread: its memory is taken once, not for every game.
    thread_local search::TranspositionTable table;
    const int score = search::solve(position_, &table).score;
    GameRecord& record = outcome_.record;
    record.adjudicated = true;
    record.difference = position_.ply_count == 0 ? score : -score;
    record.reason = "adjudicated at " + std::to_string(empties) +
                    " empty squares: perfect play from there ends " +
                    result_text(record.difference);
    return true;
  }

  bool lose_on_time(int side, const Failure& failure) {
    outcome_.record.time_loss = true;
    outcome_.record.time_loss_ms = move_time_ms(seats_[side].engine->answer_time());
    return forfeit(side, failure);
  }

  // Records that the engine playing `side` forfeits; false, for the caller to return.
  bool forfeit(int side, const Failure& failure) {
    outcome_.record.forfeit_side = side;
    outcome_.record.reason = describe(seats_[side], failure);
    outcome_.forfeit_stopped_from_outside = failure.stopped_from_outside;
    return false;
  }

  GameOutcome finish() {
    outcome_.position = position_;
    if (outcome_.record.forfeit_side >= 0) return outcome_;
    // A game played out tells the discs on the board; an adjudicated one perfect play's result.
    const std::string result =
        outcome_.record.adjudicated
            ? result_text(outcome_.record.difference)
            : result_text(std::popcount(position_.black) - std::popcount(position_.white));
    if (!outcome_.record.adjudicated) outcome_.record.difference = final_disc_difference(position_);
    for (int side = 0; side < kSides; ++side) {
      Failure failure;
      if (!seats_[side].engine->game_over(result, &failure) && outcome_.after_end.empty()) {
        outcome_.after_end = describe(seats_[side], failure);
      }
    }
    return outcome_;
  }

  const GameSetup& setup_;
  const Seat* seats_;
  Othello position_;
  GameClock clocks_[kSides];
  GameOutcome outcome_;
};

}  // namespace

GameOutcome play_game(const GameSetup& setup, const Seat seats[2], const std::atomic<bool>& stop,
                      const MoveObserver& observer) {
  return Referee(setup, seats).run(stop, observer);
}
