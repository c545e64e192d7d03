// Numbers as the runner's texts show them.
#pragma once

#include <string>

// Scores are shown as percentages.
constexpr double kPercent = 100;

// "+12.3", "-inf": a signed number in `format`, never a negative zero.
std::string signed_text(double value, const char* format);

// "1 loss", "2 losses".
std::string count_text(long count, const char* one, const char* many);

// "+12.3 [-4.0, +30.1]": an Elo difference with its interval.
std::string interval_text(double elo, double low, double high);

// "45 s", "3 min 05 s", "2 h 07 min": a duration to the second under an hour, else to the minute.
std::string duration_text(double seconds);
