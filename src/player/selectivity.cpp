/*
 * Turns Multi-ProbCut fits into text and back, and holds the one set that searches cut with. A set
 * from a file passes through reading, decoding and installing in that order, and a failure at any
 * step leaves the set in use as it was. Without an installed set, statistics() falls back on the
 * built-in one, which goes through the same decoder on first use. The installed set is shared by
 * the whole process without a lock, and a running search holds a reference into it, so it may
 * change only between searches.
 */
#include "selectivity.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "builtin_statistics.h"
#include "file_reader.h"

namespace selectivity {

namespace {

// The file: a first line naming the format and the evaluation layout, then one fit a line:
//   midgame STAGE DEPTH SHALLOW SLOPE INTERCEPT SIGMA
//   endgame EMPTIES SHALLOW SLOPE INTERCEPT SIGMA
// with every stage and depth from kMinDepth to kMaxDepth and every count of empty squares from
// kMinEmpties to kMaxEmpties exactly once. Lines from '#' on are comments.
constexpr char kMagic[] = "vesk-mpc";
// A statistics file is some twenty kilobytes of fits and comments: far more is no such file.
constexpr std::size_t kMostStatisticsBytes = 1024 * 1024;
// decode_statistics() accepts this number alone, and the built-in text passes through it too, so
// raising it means regenerating that text as well.
constexpr int kFileFormat = 1;
constexpr char kMidgame[] = "midgame";
constexpr char kEndgame[] = "endgame";
// No fit of sane searches strays this far, in evaluation units or discs.
constexpr double kMostIntercept = 1 << 16;

// Null stands for the built-in set. Replacing or resetting the pointer destroys the previous set,
// and references to it that statistics() handed out dangle from then on.
std::unique_ptr<Statistics>& installed() {
  static std::unique_ptr<Statistics> statistics;
  return statistics;
}

// Decoded once, on the first call; the language makes other threads wait for that initialization.
// The size is passed explicitly, so the bytes need no terminating zero.
const Statistics& builtin() {
  static const Statistics statistics = [] {
    Statistics decoded;
    std::string error;
    const std::string text(reinterpret_cast<const char*>(kBuiltinStatistics),
                           kBuiltinStatisticsSize);
    // The build ships a file that decodes; a broken one fails every test that searches.
    if (!decode_statistics(text, &decoded, &error)) {
      std::fprintf(stderr, "built-in selectivity statistics: %s\n", error.c_str());
      std::abort();
    }
    return decoded;
  }();
  return statistics;
}

// Continues a line whose key words the caller has written, hence the leading space. Six
// significant digits survive: a slope of 0.98765432 is written as 0.987654, so decoding gives back
// a rounded fit.
void put_fit(std::string* out, const Fit& fit) {
  char text[96];
  std::snprintf(text, sizeof text, " %d %.6g %.6g %.6g\n", fit.shallow, fit.slope, fit.intercept,
                fit.sigma);
  *out += text;
}

// Reads SHALLOW SLOPE INTERCEPT SIGMA and the end of the line; `deep` bounds the shallow depth.
bool read_fit(std::istringstream& line, int deep, Fit* fit, std::string* what) {
  std::string rest;
  if (!(line >> fit->shallow >> fit->slope >> fit->intercept >> fit->sigma)) {
    *what = "a fit needs four numbers";
    return false;
  }
  // Any further word counts as excess; trailing blanks don't, and the caller has already removed
  // comments.
  if (line >> rest) {
    *what = "more than a fit on the line";
    return false;
  }
  // `deep` is the depth of a midgame fit or the empty squares of an endgame one: depth 3 admits
  // shallow depths 0, 1 and 2.
  if (fit->shallow < 0 || fit->shallow >= deep) {
    *what = "the shallow depth is not below the deep one";
    return false;
  }
  // The negated comparisons also refuse NaN, which fails every comparison. The solver's probcut()
  // divides by the slope and relies on its sign to keep the direction of its bounds, so zero and
  // negative slopes must stop here.
  if (!(fit->slope > 0) || !std::isfinite(fit->slope) || !(fit->sigma > 0) ||
      !std::isfinite(fit->sigma) || !(std::fabs(fit->intercept) < kMostIntercept)) {
    *what = "a slope or a deviation that is not positive, or a number out of range";
    return false;
  }
  return true;
}

}  // namespace

const Statistics& statistics() {
  const std::unique_ptr<Statistics>& other = installed();
  return other ? *other : builtin();
}

// The copy is complete before the old set is destroyed, so passing the set currently in use works.
void use_statistics(const Statistics& statistics) {
  installed() = std::make_unique<Statistics>(statistics);
}

void use_builtin_statistics() { installed().reset(); }

// Writes each key once in ascending order, as decoding demands. Array slots below kMinDepth and
// kMinEmpties have no line and are lost.
std::string encode_statistics(const Statistics& statistics) {
  char header[64];
  std::snprintf(header, sizeof header, "%s %d layout %08x\n", kMagic, kFileFormat,
                pattern_eval::Layout::get().digest());
  std::string text = header;
  for (int stage = 0; stage < pattern_eval::kStages; ++stage) {
    for (int depth = kMinDepth; depth <= kMaxDepth; ++depth) {
      text += std::string(kMidgame) + ' ' + std::to_string(stage) + ' ' + std::to_string(depth);
      put_fit(&text,
              statistics.midgame[static_cast<std::size_t>(stage)][static_cast<std::size_t>(depth)]);
    }
  }
  for (int empties = kMinEmpties; empties <= kMaxEmpties; ++empties) {
    text += std::string(kEndgame) + ' ' + std::to_string(empties);
    put_fit(&text, statistics.endgame[static_cast<std::size_t>(empties)]);
  }
  return text;
}

// Fits collect in a local set that reaches *statistics only after every check, so the caller's set
// is untouched on failure.
bool decode_statistics(const std::string& text, Statistics* statistics, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  std::istringstream first(line);
  std::string magic;
  int format = 0;
  std::string layout_word;
  unsigned layout = 0;
  if (!(first >> magic >> format) || magic != kMagic) {
    *error = "not a Vesk selectivity statistics file";
    return false;
  }
  // The format was read as decimal before std::hex switches the stream for the digest, which
  // encoding writes in hexadecimal.
  if (format != kFileFormat || !(first >> layout_word >> std::hex >> layout) ||
      layout_word != "layout") {
    *error = "a statistics file of another format (this engine reads format " +
             std::to_string(kFileFormat) + ")";
    return false;
  }
  if (layout != pattern_eval::Layout::get().digest()) {
    char message[96];
    std::snprintf(message, sizeof message,
                  "fitted for another evaluation layout (%08x; this engine: %08x)", layout,
                  pattern_eval::Layout::get().digest());
    *error = message;
    return false;
  }

  Statistics read;
  // One flag per stage and depth, flattened: with kMaxDepth 30, stage 2 depth 5 is flag 2 * 31 + 5
  // = 67.
  std::vector<bool> midgame_seen(pattern_eval::kStages * (kMaxDepth + 1), false);
  std::vector<bool> endgame_seen(kMaxEmpties + 1, false);
  const auto malformed = [&](int number, const std::string& what) {
    *error = "malformed: line " + std::to_string(number) + ": " + what;
    return false;
  };
  for (int number = 2; std::getline(lines, line); ++number) {
    // Without a '#', find() returns npos and substr() keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    std::string what;
    if (kind == kMidgame) {
      int stage = -1;
      int depth = -1;
      if (!(words >> stage >> depth) || stage < 0 || stage >= pattern_eval::kStages ||
          depth < kMinDepth || depth > kMaxDepth) {
        return malformed(number, "no stage from 0 to " + std::to_string(pattern_eval::kStages - 1) +
                                     " and depth from " + std::to_string(kMinDepth) + " to " +
                                     std::to_string(kMaxDepth));
      }
      // Formed only after the range check above, so it can't index outside the flags or the fits.
      const auto seen = static_cast<std::size_t>(stage * (kMaxDepth + 1) + depth);
      if (midgame_seen[seen]) return malformed(number, "a second fit for the same stage and depth");
      midgame_seen[seen] = true;
      Fit& fit = read.midgame[static_cast<std::size_t>(stage)][static_cast<std::size_t>(depth)];
      if (!read_fit(words, depth, &fit, &what)) return malformed(number, what);
    } else if (kind == kEndgame) {
      int empties = -1;
      if (!(words >> empties) || empties < kMinEmpties || empties > kMaxEmpties) {
        return malformed(number, "no empty squares from " + std::to_string(kMinEmpties) + " to " +
                                     std::to_string(kMaxEmpties));
      }
      if (endgame_seen[static_cast<std::size_t>(empties)]) {
        return malformed(number, "a second fit for the same empty squares");
      }
      endgame_seen[static_cast<std::size_t>(empties)] = true;
      if (!read_fit(words, empties, &read.endgame[static_cast<std::size_t>(empties)], &what)) {
        return malformed(number, what);
      }
    } else {
      return malformed(number, "'" + kind + "' is neither midgame nor endgame");
    }
  }
  // Text cut off between two lines passes the loop above and is caught here. Together with the
  // refusal of duplicates, this ensures exactly one fit per key.
  for (int stage = 0; stage < pattern_eval::kStages; ++stage) {
    for (int depth = kMinDepth; depth <= kMaxDepth; ++depth) {
      if (!midgame_seen[static_cast<std::size_t>(stage * (kMaxDepth + 1) + depth)]) {
        *error = "malformed: no midgame fit for stage " + std::to_string(stage) + " depth " +
                 std::to_string(depth) + " (cut short?)";
        return false;
      }
    }
  }
  for (int empties = kMinEmpties; empties <= kMaxEmpties; ++empties) {
    if (!endgame_seen[static_cast<std::size_t>(empties)]) {
      *error = "malformed: no endgame fit for " + std::to_string(empties) +
               " empty squares (cut short?)";
      return false;
    }
  }
  *statistics = read;
  return true;
}

bool read_statistics_file(const std::string& path, Statistics* statistics, std::string* error) {
  std::string text;
  if (!io::read_file(path, kMostStatisticsBytes, "a statistics file", &text, error)) return false;
  // The decoder doesn't know the path, so its message gets it as a prefix here.
  if (decode_statistics(text, statistics, error)) return true;
  *error = io::shown_path(path) + ": " + *error;
  return false;
}

bool use_statistics_file(const std::string& path, std::string* error) {
  Statistics statistics;
  if (!read_statistics_file(path, &statistics, error)) return false;
  use_statistics(statistics);
  return true;
}

}  // namespace selectivity
