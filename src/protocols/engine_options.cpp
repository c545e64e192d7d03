/*
 * Builds the table that describes the engine's command line: each row pairs an option with its
 * help text and a callback that stores the parsed value in the caller's EngineCommandLine. Nothing
 * is parsed while the table is built; the callbacks write to the settings later, when they are run
 * on an option. A callback returns true to accept its value, or false with a message in `error` to
 * refuse it. Bounds and defaults quoted in the numeric options' help come from the constants the
 * code uses, so changing a constant changes both.
 */
#include "engine_options.h"

#include <algorithm>

#include "numbers.h"
#include "selectivity.h"

namespace {

std::string confidence_words() {
  std::string words;
  const auto& percents = selectivity::kConfidencePercent;
  for (std::size_t k = 0; k < percents.size(); ++k) {
    // The first entry gets no separator, the last " or ", those between ", ": three entries a, b,
    // c read "a, b or c", and a single entry stands alone.
    words += (k == 0 ? "" : k + 1 == percents.size() ? " or " : ", ") + std::to_string(percents[k]);
  }
  return words;
}

io::Option protocol_option(const char* name, const char* help, FrontEnd protocol,
                           EngineCommandLine* settings) {
  return {name, "", help, [settings, protocol](const std::string&, std::string*) {
            settings->protocol = protocol;
            // Counts every occurrence while `protocol` keeps the last one: --gtp followed by --ugi
            // leaves kUgi and a count of 2, which is how a caller can tell that more than one was
            // given.
            ++settings->protocols_given;
            return true;
          }};
}

io::Option file_option(const char* name, const char* help, std::string* path) {
  // Stores the path without opening the file, so a bad path goes unnoticed here; a repeated option
  // replaces the earlier path.
  return {name, "FILE", help, [path](const std::string& value, std::string*) {
            *path = value;
            return true;
          }};
}

}  // namespace

// The callbacks capture the pointer `s` by value, so they stay usable after this function returns,
// as long as the settings exist.
io::Program engine_program(EngineCommandLine* s) {
  const std::string selectivity_default =
      std::to_string(selectivity::kConfidencePercent[kClockSelectivity]);
  return {
      "vesk",
      {},
      0,
      0,
      {
          protocol_option("--gtp", "speak the Go Text Protocol instead of the numbered commands",
                          FrontEnd::kGtp, s),
          protocol_option("--nboard", "speak the NBoard protocol of Othello GUIs",
                          FrontEnd::kNboard, s),
          protocol_option("--ugi", "speak UGI, the protocol of game-agnostic match runners",
                          FrontEnd::kUgi, s),
          {"--level", "N",
           "genmove strength, " + std::to_string(kRandomLevel) + " (random, the default) to " +
               std::to_string(kMaxLevel) +
               "; with --nboard,\nthe search depth until the GUI sets one; with --ugi, the "
               "Level\noption's default",
           [s](const std::string& value, std::string* error) {
             return io::read_option_number("--level", value, kRandomLevel, kMaxLevel, &s->level,
                                           error);
           }},
          file_option("--weights",
                      "evaluate with the weights of FILE (from vesk-train), not the\nbuilt-in ones",
                      &s->weights),
          {"--threads", "N",
           "search on N threads, 1 (the default, every search the same) to " +
               std::to_string(kMaxThreads),
           [s](const std::string& value, std::string* error) {
             return io::read_option_number("--threads", value, 1, kMaxThreads, &s->threads, error);
           }},
          {"--hash", "MB",
           "the search's table in megabytes, 1 to " + std::to_string(kMaxHashMegabytes) +
               " (default " + std::to_string(search::TranspositionTable::kDefaultMegabytes) + ")",
           [s](const std::string& value, std::string* error) {
             return io::read_option_number("--hash", value, 1, kMaxHashMegabytes,
                                           &s->hash_megabytes, error);
           }},
          {"--selectivity", "P",
           "cut the midgame search at confidence P%: " + confidence_words() +
               "\n(100: no cuts; default: " + selectivity_default + " on a clock, 100 without)",
           [s](const std::string& value, std::string* error) {
             const auto& percents = selectivity::kConfidencePercent;
             long long percent = 0;
             // Text that is no number, or one outside 0 to the last table entry, takes the same
             // end() result as a number missing from the table, so one refusal covers all three.
             // The range relies on the last entry being the largest.
             const auto* found =
                 io::read_integer(value, 0, percents.back(), &percent) == io::NumberRead::kNumber
                     ? std::find(percents.begin(), percents.end(), percent)
                     : percents.end();
             if (found == percents.end()) {
               *error = io::option_refusal("--selectivity", confidence_words(), value);
               return false;
             }
             // Stores the index in the table, not the percentage: the third entry is kept as 2. A
             // refused value leaves `confidence` as it was.
             s->confidence = static_cast<int>(found - percents.begin());
             return true;
           }},
          file_option("--statistics",
                      "the selectivity statistics of FILE (from vesk-mpc), not the\nbuilt-in ones",
                      &s->statistics),
      }};
}
