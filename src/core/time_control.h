// Time controls and the arithmetic of a game clock: the referee keeps each side's clock with it,
// and an engine that learns the control and the move times from a record can keep both clocks
// the same way. Times are microseconds on a monotonic clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>

using Micros = std::chrono::microseconds;

// No time given for a game or a move is longer than this.
constexpr Micros kMaxControlTime = std::chrono::hours(24);

struct TimeControl {
  enum class Kind { kNone, kBank, kPerMove };
  Kind kind = Kind::kNone;
  // kBank: the clock at the start, given again after every `moves` own moves when `moves` > 0.
  // kPerMove: the time of each move.
  Micros base{0};
  Micros increment{0};  // kBank: added before each own move, the first one included
  int moves = 0;
  bool operator==(const TimeControl&) const = default;
};

// Most own moves a period may have: a game has fewer.
constexpr int kMaxPeriodMoves = 64;

// Reads "B+I", "B", "M/B+I" or "M/B": seconds with decimals, M own moves. False, leaving
// *control alone, for anything else, a negative time, a time beyond kMaxControlTime or a clock
// that gives no time at all.
bool parse_bank_control(const char* text, TimeControl* control);
// Reads "S" seconds for every move, within the same bounds.
bool parse_move_time(const char* text, TimeControl* control);

// The control as records keep it: "10+0.1", "40/60+0" or, for a time per move, "2/move"; empty
// without a clock. parse_time_control() reads each of these back, and nothing else (a GGF
// server's TI is read in ggf.h).
std::string time_control_text(const TimeControl& control);
bool parse_time_control(const std::string& text, TimeControl* control);

// Reads plain decimal seconds, "20", "1.5" or ".25": digits with at most one point, no sign, no
// exponent, and at most a day. False, leaving *seconds alone, for anything else.
bool parse_seconds(const std::string& text, double* seconds);

// A move's time as records keep it and NBoard tells it: whole milliseconds (rounded), written as
// seconds with three decimals ("1.234").
int move_time_ms(Micros time);
constexpr int kMsPerSecond = 1000;
constexpr double seconds_of_ms(int ms) { return static_cast<double>(ms) / kMsPerSecond; }
// A move's time given in seconds, as a record or a GUI wrote it, kept within 0 and a day.
Micros move_time_of_seconds(double seconds);
std::string move_time_text(int ms);

// What a side's clock says before a move, as engines are told it.
struct ClockReading {
  bool running = false;  // the side plays on a clock
  Micros left{0};        // what the side may use, never below zero
  int moves_to_go = 0;   // own moves until new time comes, this one included; 0: none comes
};

// One side's clock over one game. Its move begins when the move is asked (which adds the
// increment, and the base again when a period starts) and ends with the time it took.
class GameClock {
 public:
  explicit GameClock(const TimeControl& control);

  void begin_move();
  // Charges `used` to the move begun; false when the side lost on time: its clock fell below
  // zero by more than `margin`.
  bool end_move(Micros used, Micros margin);

  // The clock now: before begin_move() it does not hold the next move's increment yet.
  ClockReading reading() const;
  // How long the move begun may take before its side loses on time.
  Micros allowance(Micros margin) const { return std::max(left_ + margin, Micros{0}); }
  // What the clock holds, below zero when the last moves ate into the margin.
  Micros balance() const { return left_; }
  // All the time the clock has given so far, and all the side has used.
  Micros given() const { return given_; }
  Micros used() const { return used_; }

 private:
  TimeControl control_;
  Micros left_{0};
  Micros given_{0};
  Micros used_{0};
  int moves_done_ = 0;
};
