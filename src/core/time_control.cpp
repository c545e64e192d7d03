/*
 * Turns time controls into text and back, and runs one side's clock in whole microseconds. The
 * readers take a text apart down to parse_seconds() and fill a local value that is copied out only
 * when the whole text has passed, so a refused text leaves the caller's value alone. GameClock
 * takes a finished control and expects begin_move() and then end_move() for every move: the first
 * adds time, the second charges it, and reading() reports the balance in between.
 */
#include "time_control.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr double kMicrosPerSecond = 1e6;
constexpr double kMaxSeconds = std::chrono::duration<double>(kMaxControlTime).count();
constexpr long kWholeMicrosPerSecond = 1000000;
constexpr int kFractionDigits = 6;
constexpr const char* kPerMoveSuffix = "/move";
constexpr int kMicrosPerMs = 1000;

// Rounds to the nearest microsecond, so a text such as "0.0000001" is accepted and gives zero;
// callers that need some time check for zero afterwards.
bool read_seconds(const std::string& text, Micros* time) {
  double seconds = 0;
  if (!parse_seconds(text, &seconds)) return false;
  *time = Micros{std::llround(seconds * kMicrosPerSecond)};
  return true;
}

// A whole number of own moves from 1 to kMaxPeriodMoves.
bool read_moves(const std::string& text, int* moves) {
  // The two-character limit keeps atoi() far from overflow and also refuses "040".
  if (text.empty() || text.size() > 2 || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
      })) {
    return false;
  }
  const int read = std::atoi(text.c_str());
  if (read < 1 || read > kMaxPeriodMoves) return false;
  *moves = read;
  return true;
}

// Seconds without trailing zeros: "10", "0.1", "0.000001".
std::string seconds_text(Micros time) {
  const long long micros = time.count();
  std::string text = std::to_string(micros / kWholeMicrosPerSecond);
  std::string fraction = std::to_string(micros % kWholeMicrosPerSecond);
  // Padding keeps the place value: 50000 microseconds become "050000", then "05", so the text is
  // "0.05". For whole seconds the search returns npos, npos + 1 is 0, and the whole fraction goes.
  // The time must not be negative: a minus sign would upset the padding.
  fraction.insert(0, kFractionDigits - fraction.size(), '0');
  fraction.erase(fraction.find_last_not_of('0') + 1);
  return fraction.empty() ? text : text + "." + fraction;
}

}  // namespace

// Halves round up: 1499 microseconds give 1, 1500 give 2.
int move_time_ms(Micros time) {
  return static_cast<int>((time.count() + kMicrosPerMs / 2) / kMicrosPerMs);
}

Micros move_time_of_seconds(double seconds) {
  return Micros{std::llround(std::clamp(seconds, 0.0, kMaxSeconds) * kMicrosPerSecond)};
}

std::string move_time_text(int ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%03d", ms / kMsPerSecond, ms % kMsPerSecond);
  return text;
}

bool parse_seconds(const std::string& text, double* seconds) {
  const std::size_t digits = std::count_if(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  const auto points = std::count(text.begin(), text.end(), '.');
  // With digits and points making up the whole length, signs, exponents and "inf" are gone before
  // strtod() sees the text. A digit string too long for a double reads as infinity and fails the
  // limit below.
  if (digits == 0 || digits + static_cast<std::size_t>(points) != text.size() || points > 1) {
    return false;
  }
  const double read = std::strtod(text.c_str(), nullptr);
  if (read > kMaxSeconds) return false;
  *seconds = read;
  return true;
}

bool parse_bank_control(const char* text, TimeControl* control) {
  const std::string whole = text;
  TimeControl read;
  read.kind = TimeControl::Kind::kBank;
  const std::size_t slash = whole.find('/');
  const std::size_t plus = whole.find('+');
  // In "40/60+0.5" the slash is at 2 and the plus at 5, so the base is the two characters from 3.
  // A second slash or plus stays inside one of the pieces, where read_seconds() refuses it.
  const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
  if (slash != std::string::npos && !read_moves(whole.substr(0, slash), &read.moves)) return false;
  if (plus != std::string::npos &&
      (plus < base_start || !read_seconds(whole.substr(plus + 1), &read.increment))) {
    return false;
  }
  const std::size_t base_end = plus == std::string::npos ? whole.size() : plus;
  // One of the two may be zero: "0+1" is a clock, "0+0" is not.
  if (!read_seconds(whole.substr(base_start, base_end - base_start), &read.base) ||
      (read.base == Micros{0} && read.increment == Micros{0})) {
    return false;
  }
  *control = read;
  return true;
}

bool parse_move_time(const char* text, TimeControl* control) {
  TimeControl read;
  read.kind = TimeControl::Kind::kPerMove;
  if (!read_seconds(text, &read.base) || read.base == Micros{0}) return false;
  *control = read;
  return true;
}

std::string time_control_text(const TimeControl& control) {
  switch (control.kind) {
    case TimeControl::Kind::kNone:
      break;
    case TimeControl::Kind::kPerMove:
      return seconds_text(control.base) + kPerMoveSuffix;
    case TimeControl::Kind::kBank:
      return (control.moves > 0 ? std::to_string(control.moves) + "/" : "") +
             seconds_text(control.base) + "+" + seconds_text(control.increment);
  }
  return "";
}

bool parse_time_control(const std::string& text, TimeControl* control) {
  const std::size_t suffix =
      text.size() - std::min(text.size(), std::string(kPerMoveSuffix).size());
  if (!text.empty() && text.compare(suffix, std::string::npos, kPerMoveSuffix) == 0) {
    return parse_move_time(text.substr(0, suffix).c_str(), control);
  }
  // Records always write the increment.
  if (text.find('+') != std::string::npos) return parse_bank_control(text.c_str(), control);
  // A bare "10" is refused here although parse_bank_control() takes it.
  if (!text.empty()) return false;
  *control = TimeControl{};
  return true;
}

// A time per move starts at zero, since begin_move() supplies it.
GameClock::GameClock(const TimeControl& control) : control_(control) {
  if (control_.kind == TimeControl::Kind::kBank) left_ = given_ = control_.base;
}

void GameClock::begin_move() {
  switch (control_.kind) {
    case TimeControl::Kind::kNone:
      return;
    case TimeControl::Kind::kPerMove:
      left_ = control_.base;
      given_ += control_.base;
      return;
    case TimeControl::Kind::kBank:
      // With 40 moves the base returns before moves 41 and 81, on top of what is left. The first
      // period's base came from the constructor, hence moves_done_ > 0.
      if (control_.moves > 0 && moves_done_ > 0 && moves_done_ % control_.moves == 0) {
        left_ += control_.base;
        given_ += control_.base;
      }
      left_ += control_.increment;
      given_ += control_.increment;
      return;
  }
}

bool GameClock::end_move(Micros used, Micros margin) {
  ++moves_done_;
  used_ += used;
  if (control_.kind == TimeControl::Kind::kNone) return true;
  left_ -= used;
  // Using up the margin exactly still passes. A bank carries the debt on: 100 ms left, 130 used
  // and a margin of 50 pass, and the next move starts from -30.
  return left_ >= -margin;
}

ClockReading GameClock::reading() const {
  ClockReading reading;
  reading.running = control_.kind != TimeControl::Kind::kNone;
  reading.left = std::max(left_, Micros{0});
  if (control_.kind == TimeControl::Kind::kPerMove) {
    // Each move has its own time, whatever the last one used.
    reading.left = control_.base;
    reading.moves_to_go = 1;
  } else if (control_.kind == TimeControl::Kind::kBank && control_.moves > 0) {
    reading.moves_to_go = control_.moves - moves_done_ % control_.moves;
  }
  return reading;
}
