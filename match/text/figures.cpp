/*
 * Formats signed numbers, counts, intervals and durations as text. The interval is three signed
 * numbers put together, so it shows infinities and zeros just as they do.
 */
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string signed_text(double value, const char* format) {
  if (std::isinf(value)) return value > 0 ? "+inf" : "-inf";
  char text[32];
  // Adding zero turns a negative zero into zero, which prints without its minus sign.
  std::snprintf(text, sizeof text, format, value + 0.0);
  return text;
}

std::string count_text(long count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string interval_text(double elo, double low, double high) {
  return signed_text(elo, "%+.1f") + " [" + signed_text(low, "%+.1f") + ", " +
         signed_text(high, "%+.1f") + "]";
}

std::string duration_text(double seconds) {
  constexpr long kMinute = 60;
  constexpr long kHour = 60 * kMinute;
  // Past thirty years the figure means nothing more.
  constexpr double kLongest = 1e9;
  // NaN is replaced first because clamp would pass it on to lround. Rounding comes before the unit
  // is chosen, so 59.6 s shows as "1 min 00 s", not "60 s".
  const long whole = std::lround(std::clamp(std::isnan(seconds) ? 0.0 : seconds, 0.0, kLongest));
  char text[48];
  if (whole < kMinute) {
    std::snprintf(text, sizeof text, "%ld s", whole);
  } else if (whole < kHour) {
    std::snprintf(text, sizeof text, "%ld min %02ld s", whole / kMinute, whole % kMinute);
  } else {
    // Rounds to whole minutes before splitting, so the minutes never read 60: 7199 s becomes 120
    // minutes, "2 h 00 min".
    const long minutes = (whole + kMinute / 2) / kMinute;
    std::snprintf(text, sizeof text, "%ld h %02ld min", minutes / kMinute, minutes % kMinute);
  }
  return text;
}
