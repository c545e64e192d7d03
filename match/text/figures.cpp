#include "figures.h"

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
