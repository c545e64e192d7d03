// One game between two engines, refereed on the rules core. A game touches nothing but its own
// position and the two engines it is given, so games can run side by side.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "engine.h"
#include "openings.h"
#include "record.h"
#include "rules.h"

// An engine in its seat for one game, with what messages need to name it and its clock.
struct Seat {
  Engine* engine = nullptr;
  int number = 0;     // the engine's index in the run
  std::string label;  // what messages call it: "A", "B" or its name
  std::string name;   // what the record calls it
  std::string command;
  TimeControl time_control;
};

struct GameSetup {
  long number = 0;
  Opening opening;
  std::string match_key;
  std::string date;
  // How far a clock may fall below zero before its side loses on time.
  Micros time_margin{0};
  // Once this many squares or fewer are empty, the game ends with perfect play's result, solved
  // off the engines' clocks; 0: every game is played out.
  int adjudicate_empties = 0;
};

// The most empty squares --adjudicate takes: the solver settles such a position in a fraction of
// a second (about 0.3 s of one core on the project's machine, 2 s at 22 and 8 s at 24).
constexpr int kMaxAdjudicateEmpties = 20;

struct GameOutcome {
  GameRecord record;
  Othello position = kStartPosition;  // where the game ended
  bool interrupted = false;           // stopped from outside before the end; nothing to record
  bool set_up = false;                // both engines gave their names and took a new game
  std::string after_end;              // an engine failed after the last move (the result stands)
  bool forfeit_stopped_from_outside = false;  // the forfeit's engine was stopped by a signal
};

// Called after each move that the engines chose (not the opening): its ply in the game counted
// from 1 (opening included), the side and the move.
using MoveObserver = std::function<void(int, int, int)>;

// Plays a whole game: the opening, then the engines' moves until the end or a forfeit. `stop`,
// when set, ends the game early as interrupted. Each move asked for is timed by its engine's
// answer; on a clock, an engine is told both clocks before its move and loses on time when it
// answers past its clock and the margin, or not at all by then.
GameOutcome play_game(const GameSetup& setup, const Seat seats[2], const std::atomic<bool>& stop,
                      const MoveObserver& observer);
