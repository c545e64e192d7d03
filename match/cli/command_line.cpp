/*
 * Turns argv into Options through one table, whose rows hold an option's name, help, run kinds,
 * reader and applicability test. read_command_line answers --help first; then parse_options walks
 * the words, and each row's reader takes its arguments through an OptionReader and stores them.
 * Checks that need the whole line wait until the walk is over, since options may come in any
 * order. Among them check_options comes before the rows' own tests, which look at the engines it
 * completes. The first refusal ends the parse with its message in *error. check_merged_options is
 * called separately, with the engine names of the merged records.
 */
#include "command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <utility>

#include "engine_words.h"
#include "file_reader.h"
#include "file_writer.h"
#include "numbers.h"
#include "options.h"
#include "printable.h"
#include "processors.h"
#include "referee.h"
#include "rules.h"
#include "standard_output.h"

namespace {

constexpr const char* kProgram = "vesk-match";

// Whole-text numbers, read by the base's number reader: the target changes only when the text is
// one, and a number past a long is out of range, never the largest long.
bool read_long(const char* text, long* value) {
  // The base's reader works in long long. Handing it the limits of long as the range makes the
  // cast below lossless, also on platforms where long has only 32 bits.
  long long read = 0;
  if (io::read_integer(text, std::numeric_limits<long>::min(), std::numeric_limits<long>::max(),
                       &read) != io::NumberRead::kNumber) {
    return false;
  }
  *value = static_cast<long>(read);
  return true;
}

bool read_double(const char* text, double* value) {
  // The limits are the largest finite doubles of either sign, so an infinity lies outside the
  // range asked for.
  constexpr double kMost = std::numeric_limits<double>::max();
  return io::read_decimal(text, -kMost, kMost, value) == io::NumberRead::kNumber;
}

// Refuses options given together that choose the same thing, naming them.
bool check_conflicts(const std::vector<std::string>& given, std::string* error) {
  const auto has = [&given](const char* option) {
    return std::find(given.begin(), given.end(), option) != given.end();
  };
  // Both readers change openings_file, one setting it and the other clearing it, so without this
  // refusal the order of the two options would decide which openings are played.
  if (has("--openings") && has("--random-openings")) {
    *error = "--openings and --random-openings both choose the openings: give one of them";
    return false;
  }
  return true;
}

// Refuses --each's tc= and timeout= beside the options that give the same for every engine.
bool check_each(const Options& options, const std::vector<std::string>& given, std::string* error) {
  // rfind from position 0 can match only at the very start of a word: "tc=60+1" gives the key tc,
  // while "env=tc=1" does not.
  const auto each_gives = [&options](const std::string& key) {
    return std::any_of(options.each_words.begin(), options.each_words.end(),
                       [&key](const std::string& word) { return word.rfind(key + "=", 0) == 0; });
  };
  // Each entry pairs a key of --each with an option that writes the same field of Options. The key
  // tc stands twice because --tc and --st both set time_control.
  const struct {
    const char* key;
    const char* option;
    const char* what;
  } same[] = {{"tc", "--tc", "clock"}, {"tc", "--st", "time"}, {"timeout", "--timeout", "timeout"}};
  for (const auto& [key, option, what] : same) {
    // Only the words of --each are searched. An engine's own tc= or timeout= inside --engine may
    // stand beside these options, since it gives a setting to that engine alone.
    if (each_gives(key) && std::find(given.begin(), given.end(), option) != given.end()) {
      *error = std::string("--each ") + key + "= and " + option + " both give every engine's " +
               what + ": give one of them";
      return false;
    }
  }
  return true;
}

// `format` must hold exactly one conversion, for a double. The callers pass "%g", whose text is
// far shorter than the buffer; snprintf would cut anything longer than 31 characters.
std::string printed(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The bounds of the sequential test must be in order, and its error rates leave room between
// them: at ALPHA + BETA >= 1 the bound of H0 would lie at or above the bound of H1.
bool check_sprt(const SprtSettings& sprt, std::string* error) {
  char given[96];
  // Negating "below" refuses equal bounds, and would also refuse a NaN, for which every ordered
  // comparison is false. Writing elo0 >= elo1 instead would let a NaN through.
  if (!(sprt.elo0 < sprt.elo1)) {
    std::snprintf(given, sizeof given, "%g and %g", sprt.elo0, sprt.elo1);
    *error = std::string("--sprt takes ELO0 below ELO1, not ") + given;
    return false;
  }
  for (const auto& [name, rate] : {std::pair{"ALPHA", sprt.alpha}, std::pair{"BETA", sprt.beta}}) {
    // Negated for the same reason as the test of the bounds. The ends 0 and 1 are refused
    // themselves.
    if (!(rate > 0 && rate < 1)) {
      std::snprintf(given, sizeof given, "%g", rate);
      *error = std::string("--sprt takes ") + name + " above 0 and below 1, not " + given;
      return false;
    }
  }
  // Rates that each pass the loop can still fail as a pair: 0.6 and 0.4 are both between 0 and 1,
  // but their sum is 1.
  if (sprt.alpha + sprt.beta >= 1) {
    std::snprintf(given, sizeof given, "%g + %g", sprt.alpha, sprt.beta);
    *error = std::string("--sprt takes ALPHA + BETA below 1, not ") + given +
             ": the bounds of H0 and H1 would cross";
    return false;
  }
  return true;
}

// The bounds of the sequential test must lie where its model can weigh them (see max_sprt_elo);
// the model may come after --sprt, so this waits for the whole command line.
bool check_sprt_range(const SprtSettings& sprt, std::string* error) {
  const double most = max_sprt_elo(sprt.model);
  for (const auto& [name, elo] : {std::pair{"ELO0", sprt.elo0}, std::pair{"ELO1", sprt.elo1}}) {
    // Comparing the size of the bound makes the range symmetric, and both of its ends, -most and
    // most, are accepted.
    if (std::abs(elo) <= most) continue;
    *error = std::string("--sprt takes ") + name + " from " + printed("%g", -most) + " to " +
             printed("%g", most) +
             (sprt.model == SprtModel::kNormalized ? " normalized Elo" : " Elo") + ", not " +
             printed("%g", elo);
    return false;
  }
  return true;
}

// "I/N" with 0 <= I < N.
bool read_shard(const char* text, Shard* shard) {
  const std::string whole = text;
  // The text is split at the first slash: "2/8" gives index 2 and count 8. In "1/2/3" the count's
  // text is "2/3", which is no whole number, so it is refused.
  const std::size_t slash = whole.find('/');
  long index = 0, count = 0;
  // Asking for 0 <= index < count also forces the count to be at least 1, so "0/0" and negative
  // counts need no test of their own. The shard is written only once everything has passed.
  if (slash == std::string::npos || !read_long(whole.substr(0, slash).c_str(), &index) ||
      !read_long(whole.substr(slash + 1).c_str(), &count) || index < 0 || index >= count) {
    return false;
  }
  *shard = {index, count};
  return true;
}

// The files a run writes must be files of their own: one written over another, or over a
// record being merged, would lose it. Files are compared as files (their device and inode, or the
// path resolved for one not made yet), not as the texts that name them.
bool check_outputs(const Options& options, std::string* error) {
  // Each entry holds the option, its path and, for a file the run writes, true. The files of
  // --merge and --ratings are only read, so they go in without that mark.
  std::vector<io::NamedFile> files;
  // The record is written, but a run that resumes reads it too: an output of its own either way.
  files.push_back({"--record", options.record, true});
  for (const std::string& path : options.merge) files.push_back({"--merge", path});
  for (const std::string& path : options.ratings) files.push_back({"--ratings", path});
  files.push_back({"--results", options.results, true});
  files.push_back({"--report", options.report, true});
  for (const auto& [option, path] :
       {std::pair{"--results", options.results}, std::pair{"--report", options.report}}) {
    // An empty path stands for an output that was not asked for.
    if (path.empty()) continue;
    // This and the folder test run while the command line is read, so a wrong path is reported
    // before any game has cost time.
    if (std::filesystem::is_directory(path)) {
      *error = std::string(option) + " " + io::shown_path(path) + ": it is a directory";
      return false;
    }
    // A bare name such as "out.json" has an empty parent path. It means the current directory,
    // which is_directory must be asked about as ".".
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!std::filesystem::is_directory(folder.empty() ? "." : folder)) {
      *error = std::string(option) + " " + io::shown_path(path) + ": its folder does not exist";
      return false;
    }
  }
  return io::check_distinct_files(files, error);
}

// --sprt weighs two engines against each other, not `engines` (the engines `of` something).
std::string sprt_engines_refusal(std::size_t engines, const std::string& of) {
  // The count follows `of` directly: an empty `of` reads "not 3", and the text a merge passes
  // reads "not the engines of these records: 3".
  return "--sprt compares two engines, not " + of + std::to_string(engines);
}

// Names the engines were given must tell them apart.
bool check_names(const std::vector<EngineConfig>& engines, std::string* error) {
  // Each engine is compared with those before it, so a pair is looked at once. Engines without a
  // name are passed over, and several of them may stand side by side.
  for (std::size_t k = 0; k < engines.size(); ++k) {
    for (std::size_t j = 0; j < k; ++j) {
      if (!engines[k].name.empty() && engines[k].name == engines[j].name) {
        *error = "two engines are named '" + engines[k].name + "'";
        return false;
      }
    }
  }
  return true;
}

// The checks that take the whole command line: what goes together and what the files need.
bool check_options(Options* options, std::string* error) {
  // --each may come after the --engine options it applies to, so every engine is parsed again
  // here, from its kept words joined with those of --each. This relies on engine_words[k] being
  // the words of engines[k]. The number k + 1 is the position the engine had when --engine was
  // first read.
  if (!options->each_words.empty()) {
    for (std::size_t k = 0; k < options->engines.size(); ++k) {
      EngineConfig config;
      if (!parse_engine_words(with_each(options->engine_words[k], options->each_words),
                              static_cast<int>(k) + 1, &config, error)) {
        return false;
      }
      // The engine is replaced as a whole, so no setting from its first parse lingers beside the
      // joined ones.
      options->engines[k] = std::move(config);
    }
  }
  // The count is tested only here, since a single --engine is a normal state while the walk over
  // the words is still under way.
  if (options->named && options->engines.size() < kEngines) {
    *error = "--engine is given once per engine, for two engines or more";
    return false;
  }
  // Without --engine, the two commands of --black and --white become the engine list. This must
  // come before the checks below, which look at `engines` and not at `command`.
  if (!options->named) {
    for (const std::string& command : options->command) {
      options->engines.push_back(engine_from_command(command));
    }
  }
  if (!check_names(options->engines, error)) return false;
  // The number of engines has the last word on the kind. Two play a match whatever --tournament
  // said; with more, a kind that is still kMatch becomes round-robin, and a gauntlet stays one.
  // The Schedule below is built from the result, so the kind must be settled first.
  if (options->engines.size() == kEngines) {
    options->tournament = TournamentKind::kMatch;
  } else if (options->tournament == TournamentKind::kMatch) {
    options->tournament = TournamentKind::kRoundRobin;
  }
  if (options->sprt && options->engines.size() > kEngines) {
    *error = sprt_engines_refusal(options->engines.size(), "");
    return false;
  }
  // Every game of the run has a number, which must fit.
  const Schedule schedule(options->tournament, static_cast<int>(options->engines.size()));
  // The reader of --games tested only the lower end. The upper one depends on the kind of
  // tournament and the number of engines, which are known only now.
  if (options->games > schedule.most_games()) {
    *error = "--games takes a number from 1 to " + std::to_string(schedule.most_games()) +
             " here (every game of every pairing is numbered), not " +
             std::to_string(options->games);
    return false;
  }
  if (!check_outputs(*options, error)) return false;
  // The record is what tells a resumed run which games are already played, so there is nothing to
  // resume from without one.
  if (options->resume && options->record.empty()) {
    *error = "--resume needs --record FILE";
    return false;
  }
  if (options->sprt && !check_sprt_range(options->sprt_settings, error)) return false;
  // A count of 1 passes: "--shard 0/1" is the whole match, since every pair's index is 0 modulo 1.
  if (options->sprt && options->shard.count > 1) {
    *error = "--sprt decides on the whole match: give it to --merge, not to a --shard";
    return false;
  }
  return true;
}

// One option as the command line gives it: its arguments are read off `argv` from `next`.
class OptionReader {
 public:
  // `next` is the index of the first word after the option's name. The reader owns nothing: argv,
  // the options and the error string belong to the caller and must outlive it.
  OptionReader(int argc, char** argv, int next, Options* options, std::string* error)
      : argc_(argc), argv_(argv), next_(next), options_(options), error_(error) {}

  const std::string& option() const { return option_; }
  // Must be called before the row's reader runs, because value() and bad() name the option in
  // their messages.
  void start(const std::string& option) { option_ = option; }
  // The first word not taken yet. Once a row's reader has succeeded, the parser looks for the next
  // option here.
  int next() const { return next_; }
  Options* options() const { return options_; }

  // The option's one value; false with a message when it has none.
  bool value(const char** text) {
    // The next word is taken as it stands, even one that begins with "--", unlike in words(). It
    // is also kept in text_, so that bad() can quote it.
    if (next_ >= argc_) return fail(option_ + " needs a value");
    *text = text_ = argv_[next_++];
    return true;
  }
  // Words up to the next option.
  std::vector<std::string> words() {
    std::vector<std::string> taken;
    // rfind from position 0 tests for a leading "--"; a word with a single dash is still taken.
    // The result may be empty, and the caller decides whether that is an error.
    while (next_ < argc_ && std::string(argv_[next_]).rfind("--", 0) != 0)
      taken.push_back(argv_[next_++]);
    return taken;
  }
  // The next word when it is a finite number; it is then taken.
  bool number(double* value) {
    // A word that is no number stays where it is, for the parser to read as the next option: in
    // "--sprt 0 5 --games 100" the third call meets "--games", returns false and takes nothing.
    if (next_ >= argc_ || !read_double(argv_[next_], value)) return false;
    ++next_;
    return true;
  }
  // The value read is not one the option takes.
  bool bad(const std::string& what) { return fail(io::option_refusal(option_, what, text_)); }
  // The result is always false, so that a reader can store its message and refuse in one return
  // statement.
  bool fail(const std::string& message) {
    *error_ = message;
    return false;
  }
  std::string* error() const { return error_; }

 private:
  int argc_;
  char** argv_;
  int next_;
  Options* options_;
  std::string* error_;
  std::string option_;
  // The word value() took last. words() and number() leave it alone, so bad() makes sense only
  // after value(); readers built on the other two use fail() with a whole message.
  const char* text_ = "";
};

// The command of --black (`side` 0) or --white, which must name a program.
bool read_engine_command(OptionReader& r, int side) {
  const char* text = nullptr;
  if (!r.value(&text)) return false;
  // The command is parsed here only to see whether it names a program. What is stored is its text,
  // which check_options parses again when it builds the engine list.
  if (engine_from_command(text).argv.empty()) {
    return r.bad("an engine command (a program and its arguments)");
  }
  r.options()->command[side] = text;
  return true;
}

// Why --affinity cannot give each of `games` at a time processors of its own out of
// `processors`, or empty when it can.
std::string affinity_refusal(long games, const std::vector<int>& processors) {
  // The tests go from the option's use to the machine: first whether there is anything to share
  // between games, then whether the processors are known, and last whether there are enough.
  if (games < 2) {
    return "--affinity shares the processors out between games played at once: give it with "
           "--concurrency 2 or more";
  }
  if (processors.empty()) {
    return "--affinity: the processors vesk-match may run on cannot be known here";
  }
  // One processor for each game is enough to pass. With 8 processors and 3 games at a time,
  // share_processors gives each game 2 and leaves 2 over.
  if (static_cast<long>(processors.size()) >= games) return "";
  return "--affinity gives each of the " + std::to_string(games) +
         " games at a time (--concurrency " + std::to_string(games) +
         ") processors of their own, but vesk-match may run on " +
         std::to_string(processors.size()) + " (" + processor_list_text(processors) +
         "): give --concurrency " + std::to_string(processors.size()) + " or less";
}

// The runs an option belongs to.
enum RunKinds : unsigned {
  // The values are single bits, so that a row can belong to several kinds of run: kPlays | kMerges
  // is 3, and check_applies masks out the kind it asks about.
  kPlays = 1,   // a run that plays games
  kMerges = 2,  // --merge, which sums up records played already
  kRates = 4,   // --ratings, which rates the records of any runs
};

// One option, as the help prints it and the parser reads it. A new option needs only a row in the
// table, unless it clashes with others in ways that `runs` and `applies` cannot express; such
// clashes are tested in parse_options and the checks it calls.
struct OptionRow {
  const char* name;
  const char* argument;  // as the help shows it; empty for a flag
  unsigned runs;         // RunKinds
  std::string help;      // lines after the first start with a newline
  // Takes the option's arguments and stores them; on a refusal it sets the error and returns
  // false. It is null for --help alone, which read_command_line answers before the parse.
  std::function<bool(OptionReader&)> read;
  // Why the option does not apply to the settings read, or empty when it does.
  std::function<std::string(const Options&, const std::vector<std::string>& given)> applies;
};

// Searches the names of the options read, not their values. This tells an option given with its
// default value from one that was not given, which Options alone could not show.
bool given(const std::vector<std::string>& options, const char* option) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

// Serves --tc with `bank` true and --st with `bank` false. Both write time_control, which is why
// parse_options refuses them together.
bool read_clock(OptionReader& r, bool bank) {
  const char* text = nullptr;
  if (!r.value(&text)) return false;
  // The text is parsed into a local first, so a refused one leaves time_control as it was.
  TimeControl control;
  if (bank && !parse_bank_control(text, &control)) return r.bad(clock_forms());
  if (!bank && !parse_move_time(text, &control)) return r.bad("seconds above 0 and up to a day");
  r.options()->time_control = control;
  return true;
}

bool read_sprt(OptionReader& r) {
  SprtSettings& sprt = r.options()->sprt_settings;
  // The targets stand in the order of the command line and point straight into the settings, so
  // numbers that are not given leave their defaults in place.
  double* values[] = {&sprt.elo0, &sprt.elo1, &sprt.alpha, &sprt.beta};
  constexpr int kRequired = 2;
  int read = 0;
  // Reading stops at the first word that is no number. "0 5" gives read = 2 and keeps both error
  // rates at their defaults, "0 5 0.05 0.1" gives 4 and sets everything, and "0 5 0.05" gives 3,
  // which is refused below.
  for (double* target : values) {
    if (!r.number(target)) break;
    ++read;
  }
  if (read < kRequired) return r.fail("--sprt takes ELO0 ELO1 and optionally ALPHA BETA");
  // Three numbers would set ALPHA and leave BETA at its default without a word, so the two rates
  // must come together.
  if (read == kRequired + 1) {
    return r.fail("--sprt takes ELO0 ELO1 and optionally ALPHA BETA, both or neither");
  }
  // Only what does not depend on the model is tested here. The size of the bounds is left to
  // check_sprt_range, because --sprt-model may still follow.
  if (!check_sprt(sprt, r.error())) return false;
  r.options()->sprt = true;
  return true;
}

// Every option of vesk-match: the help, the parser, what a merge takes and the refusals of
// options that do not apply all come from here.
const std::vector<OptionRow>& option_table() {
  // Built on the first call and kept until the program ends, so the row pointers find_option hands
  // out stay valid. The order of the rows is the order of the help.
  static const std::vector<OptionRow> table = {
      {"--black", "CMD", kPlays, "engine A, Black in odd games (default: vesk beside this tool)",
       [](OptionReader& r) { return read_engine_command(r, 0); }, nullptr},
      {"--white", "CMD", kPlays, "engine B, Black in even games (default: the same)",
       [](OptionReader& r) { return read_engine_command(r, 1); }, nullptr},
      {"--engine", "KEY=VALUE...", kPlays,
       "one engine, given once per engine, instead of --black/--white:\n"
       "name=NAME cmd=PROGRAM [arg=ARG]... [proto=numbered|gtp|nboard|ugi]\n"
       "[dir=DIR] [env=NAME=VALUE]... [tc=CLOCK] [timeout=S]\n"
       "[option.NAME=VALUE]... (a UGI engine's setoption)",
       [](OptionReader& r) {
         EngineConfig config;
         std::vector<std::string> words = r.words();
         // Counted from 1, so the first --engine is engine 1, as in the second parse in
         // check_options.
         const int position = static_cast<int>(r.options()->engines.size()) + 1;
         if (!parse_engine_words(words, position, &config, r.error())) return false;
         // The engine and its words must be added together: check_options later pairs the two
         // lists by index. `named` records that --engine was used, which decides whether --black
         // and --white are looked at.
         r.options()->engines.push_back(std::move(config));
         r.options()->engine_words.push_back(std::move(words));
         r.options()->named = true;
         return true;
       },
       nullptr},
      {"--each", "KEY=VALUE...", kPlays,
       "settings every --engine gets unless it gives its own:\n"
       "[proto=numbered|gtp|nboard|ugi] [dir=DIR] [env=NAME=VALUE]...\n"
       "[tc=CLOCK] [timeout=S] (these two as --tc and --timeout)\n"
       "[option.NAME=VALUE]...",
       [](OptionReader& r) {
         Options& options = *r.options();
         const std::vector<std::string> words = r.words();
         // An --each without words would change nothing, so it is refused, with the keys it could
         // have had.
         if (words.empty())
           return r.fail("--each needs KEY=VALUE words; the keys are " + each_keys());
         options.each_words.insert(options.each_words.end(), words.begin(), words.end());
         // Read together, so that a key given twice is found across several --each.
         EngineConfig each;
         if (!parse_each_words(options.each_words, &each, r.error())) return false;
         // These two go into the same fields that --tc and --timeout write, which is why
         // check_each refuses both ways at once. A timeout that is not above 0 leaves
         // options.timeout alone.
         if (each.time_control) options.time_control = *each.time_control;
         if (each.timeout > 0) options.timeout = each.timeout;
         return true;
       },
       [](const Options& options, const std::vector<std::string>&) {
         // Asked after the whole line has been read, so an --each that comes before the first
         // --engine is accepted.
         return options.named ? ""
                              : "--each gives settings to the engines of --engine: give every "
                                "engine with --engine";
       }},
      {"--tournament", "KIND", kPlays,
       "gauntlet (the first engine against each other one) or\n"
       "round-robin (every pair; the default for three engines or more)",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         if (!tournament_from_name(text, &r.options()->tournament)) {
           return r.bad("gauntlet or round-robin");
         }
         return true;
       },
       [](const Options& options, const std::vector<std::string>&) {
         return options.named ? "" : "--tournament needs its engines given with --engine";
       }},
      {"--games", "N", kPlays, "games per pairing (default 1; one game shows every move)",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         // The number is stored before its range is tested. That does no harm, because a refusal
         // ends the parse and read_command_line then returns a usage error instead of going on.
         if (!read_long(text, &r.options()->games) || r.options()->games < 1) {
           return r.bad("a number from 1");
         }
         return true;
       },
       nullptr},
      {"--openings", "FILE|none", kPlays,
       "openings, one per line (moves, or a UGI FEN and moves), in file order",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         // "none" is stored like a file name and recognised later by comparison, as the test of
         // --start does.
         r.options()->openings_file = text;
         r.options()->openings_given = true;
         return true;
       },
       nullptr},
      {"--start", "K", kPlays, "begin at opening K of the file (default 1)",
       [](OptionReader& r) {
         const char* text = nullptr;
         long number = 0;
         if (!r.value(&text)) return false;
         // `start` is an int, so the number is held against the largest int before the cast
         // narrows it.
         if (!read_long(text, &number) || number < 1 || number > std::numeric_limits<int>::max()) {
           return r.bad("a number from 1");
         }
         r.options()->start = static_cast<int>(number);
         return true;
       },
       [](const Options& options, const std::vector<std::string>& options_given) {
         const bool openings = given(options_given, "--openings");
         // Returns std::string() and not "", because all returns of a lambda without a stated
         // return type must have the same type, and the other one is a std::string.
         if (openings && options.openings_file != "none") return std::string();
         return "--start picks the first opening of an --openings file: it does not apply to " +
                std::string(openings ? "--openings none" : "random openings");
       }},
      {"--random-openings", "PLIES", kPlays,
       "random openings of PLIES moves (default " + std::to_string(kDefaultOpeningPlies) +
           " for more than 1 game)",
       [](OptionReader& r) {
         const char* text = nullptr;
         long number = 0;
         if (!r.value(&text)) return false;
         if (!read_long(text, &number) || number < 0 || number > kSquareCount) {
           return r.bad("a number of moves from 0 to " + std::to_string(kSquareCount));
         }
         r.options()->random_plies = static_cast<int>(number);
         // Drops any file name, so that random_plies alone describes the openings. openings_given
         // is set as in --openings, since either option counts as a choice of openings.
         r.options()->openings_file.clear();
         r.options()->openings_given = true;
         return true;
       },
       nullptr},
      {"--seed", "S", kPlays,
       "seed of the random openings (default " + std::to_string(kDefaultSeed) + ")",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         unsigned long long seed = 0;
         // The seed's reader gets the error string and words its own refusal, so this returns a
         // plain false instead of going through bad().
         if (!io::read_option_seed("--seed", text, &seed, r.error())) return false;
         r.options()->seed = seed;
         return true;
       },
       [](const Options& options, const std::vector<std::string>& options_given) {
         // Any --openings rules the seed out, "none" included. Otherwise the number of games
         // decides: "--games 2 --seed 7" is accepted, but with one game the seed needs
         // --random-openings beside it.
         if (given(options_given, "--openings")) {
           return "--seed draws random openings: it does not apply to --openings " +
                  options.openings_file;
         }
         if (options.games == 1 && !given(options_given, "--random-openings")) {
           return std::string(
               "--seed draws random openings, which a single game plays only with "
               "--random-openings");
         }
         return std::string();
       }},
      {"--sprt", "ELO0 ELO1 [ALPHA BETA]", kPlays | kMerges,
       "stop when the test decides (default 0.05 0.05)", read_sprt, nullptr},
      {"--sprt-model", "MODEL", kPlays | kMerges,
       "the Elo of ELO0 and ELO1: logistic (the default) or normalized",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         if (!sprt_model_from_name(text, &r.options()->sprt_settings.model)) {
           return r.bad("logistic or normalized");
         }
         return true;
       },
       [](const Options& options, const std::vector<std::string>&) {
         // Tests the flag and not the bounds, because read_sprt sets `sprt` only after its numbers
         // have passed.
         return options.sprt
                    ? ""
                    : "--sprt-model sets the scale of --sprt's bounds: give it with --sprt";
       }},
      {"--record", "FILE", kPlays, "append each finished game to FILE as a GGF line",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         r.options()->record = text;
         return true;
       },
       nullptr},
      {"--resume", "", kPlays, "play only the games FILE does not hold yet",
       [](OptionReader& r) {
         r.options()->resume = true;
         return true;
       },
       nullptr},
      {"--engine-log", "DIR", kPlays, "keep each engine's standard error and commands in DIR",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         r.options()->engine_log = text;
         return true;
       },
       nullptr},
      {"--concurrency", "N", kPlays, "play N games at once, each with its own engines (default 1)",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         if (!read_long(text, &r.options()->concurrency) || r.options()->concurrency < 1 ||
             r.options()->concurrency > kMaxConcurrency) {
           return r.bad("a number from 1 to " + std::to_string(kMaxConcurrency));
         }
         return true;
       },
       nullptr},
      {"--affinity", "", kPlays,
       "pin each game's engines to processors of their own, the runner's\n"
       "processors shared out between the --concurrency games (Linux)",
       [](OptionReader& r) {
         r.options()->affinity = true;
         return true;
       },
       [](const Options& options, const std::vector<std::string>&) {
         // The number of games is compared with the processors after the whole line has been read,
         // so --affinity may stand before --concurrency.
         return affinity_refusal(options.concurrency, allowed_processors());
       }},
      {"--shard", "I/N", kPlays, "play only the pairs whose index is I modulo N (0 <= I < N)",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         if (!read_shard(text, &r.options()->shard)) return r.bad("I/N with 0 <= I < N");
         return true;
       },
       nullptr},
      {"--merge", "FILE...", kMerges, "sum up the records of one match, with --sprt its verdict",
       [](OptionReader& r) {
         // The vector words() returns lives until the loop ends, so its strings can be moved out.
         // Paths are added to those of an earlier --merge, not put in their place.
         for (std::string& path : r.words()) r.options()->merge.push_back(std::move(path));
         return !r.options()->merge.empty() || r.fail("--merge needs record files");
       },
       nullptr},
      {"--ratings", "FILE...", kRates,
       "one rating list from the records of any matches and tournaments\n"
       "(an engine is one by its name and command)",
       [](OptionReader& r) {
         for (std::string& path : r.words()) r.options()->ratings.push_back(std::move(path));
         return !r.options()->ratings.empty() || r.fail("--ratings needs record files");
       },
       [](const Options& options, const std::vector<std::string>&) {
         return options.merge.empty() ? ""
                                      : "--ratings does not apply to --merge, which sums up "
                                        "records played already";
       }},
      {"--results", "FILE.json", kPlays | kMerges | kRates,
       "keep the results in FILE.json for scripts, rewritten as games end",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         r.options()->results = text;
         return true;
       },
       nullptr},
      {"--report", "FILE.html", kPlays | kMerges | kRates,
       "keep a page of the results and games, rewritten as games end",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         r.options()->report = text;
         return true;
       },
       nullptr},
      {"--anchor", "NAME", kPlays | kMerges,
       "the engine a tournament's ratings put at 0 (default: the mean of\nthe engines rated "
       "finitely)",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         r.options()->anchor = printable(text);
         return true;
       },
       [](const Options& options, const std::vector<std::string>&) {
         // A merge knows its engines once it has read the records.
         if (!options.merge.empty()) return std::string();
         // A run of two engines is a match, not a tournament, so there are no tournament ratings
         // to measure from an anchor.
         if (!options.named || options.engines.size() <= kEngines) {
           return std::string(
               "--anchor sets what a tournament's ratings are measured from: it takes three "
               "engines or more, given with --engine");
         }
         std::vector<std::string> names;
         for (const EngineConfig& engine : options.engines) names.push_back(engine.name);
         // anchor_engine is called only to learn whether the name is found; the index it writes
         // here is dropped.
         int engine = kPoolMean;
         if (anchor_engine(options, names, &engine)) return std::string();
         return "--anchor " + options.anchor + " names no engine given with name=";
       }},
      {"--tc", "CLOCK", kPlays,
       "each engine's clock, in seconds: B+I (B for the game, I more for\n"
       "each move), or M/B+I (B again after every M own moves); an\n"
       "engine's tc=CLOCK gives it its own",
       [](OptionReader& r) { return read_clock(r, true); }, nullptr},
      {"--st", "S", kPlays, "S seconds for each move instead of a clock",
       [](OptionReader& r) { return read_clock(r, false); }, nullptr},
      {"--time-margin", "MS", kPlays,
       "milliseconds a move may run past its clock before it loses on\ntime (default " +
           std::to_string(kDefaultTimeMargin.count()) + ")",
       [](OptionReader& r) {
         const char* text = nullptr;
         long number = 0;
         if (!r.value(&text)) return false;
         // The limit is taken from kMaxControlTime, but the refusal below spells it out as a day,
         // so the two have to change together.
         const long most =
             std::chrono::duration_cast<std::chrono::milliseconds>(kMaxControlTime).count();
         if (!read_long(text, &number) || number < 0 || number > most) {
           return r.bad("whole milliseconds from 0 up to a day");
         }
         r.options()->time_margin = std::chrono::milliseconds(number);
         return true;
       },
       [](const Options& options, const std::vector<std::string>&) {
         // check_options has completed the engines by now, so a clock that only one of them has
         // through its own tc= counts too.
         return on_clock(options) ? ""
                                  : "--time-margin sets how late a move may answer on a clock: "
                                    "give it with --tc, --st or an engine's tc=";
       }},
      {"--timeout", "S", kPlays,
       "seconds an engine may take per answer, and per move without a\nclock (default " +
           printed("%g", kDefaultTimeout) + ")",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         if (!read_double(text, &r.options()->timeout) || r.options()->timeout <= 0 ||
             r.options()->timeout > kMaxTimeout) {
           return r.bad("a positive number of seconds up to " + printed("%g", kMaxTimeout));
         }
         return true;
       },
       nullptr},
      {"--max-forfeits", "N", kPlays,
       "stop when an engine forfeits N games in a row (default " +
           std::to_string(kDefaultMaxForfeits) + "; 0: never)",
       [](OptionReader& r) {
         const char* text = nullptr;
         if (!r.value(&text)) return false;
         // 0 is accepted and means no limit, so only negative numbers are refused.
         if (!read_long(text, &r.options()->max_forfeits) || r.options()->max_forfeits < 0) {
           return r.bad("a number from 0 (0: never stop)");
         }
         return true;
       },
       nullptr},
      {"--adjudicate", "N", kPlays,
       "end each game once N empty squares or fewer are left (N up to " +
           std::to_string(kMaxAdjudicateEmpties) +
           "),\nwith the result of perfect play, solved off the engines' clocks",
       [](OptionReader& r) {
         const char* text = nullptr;
         long number = 0;
         if (!r.value(&text)) return false;
         if (!read_long(text, &number) || number < 1)
           return r.bad("a number of empty squares from 1");
         // Kept apart from the test above because this refusal gives its reason, the solver's
         // growing time, where bad() would only name the range.
         if (number > kMaxAdjudicateEmpties) {
           return r.fail("--adjudicate takes at most " + std::to_string(kMaxAdjudicateEmpties) +
                         " empty squares, not " + printable(text) +
                         ": the solver's time grows about threefold with each square more, and "
                         "a game would wait seconds for it");
         }
         r.options()->adjudicate_empties = static_cast<int>(number);
         return true;
       },
       nullptr},
      {"--help", "", kPlays | kMerges | kRates, "show this and exit", nullptr, nullptr},
  };
  return table;
}

// Only the exact name matches: there are no abbreviations, and "--games=10" finds no row. The
// result is null for an unknown name and otherwise points into the static table.
const OptionRow* find_option(const std::string& name) {
  for (const OptionRow& row : option_table()) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Each option that does not apply to the run the others make, named with the reason.
bool check_applies(const Options& options, const std::vector<std::string>& options_given,
                   std::string* error) {
  // The names come in the order they were given, so the message is about the first option that
  // does not fit.
  for (const std::string& name : options_given) {
    // The pointer needs no test for null: parse_options lists a name only after find_option has
    // found its row.
    const OptionRow& row = *find_option(name);
    // The bits of the row decide. Beside --merge, --games has only kPlays, and 1 & 2 is 0, so it
    // is refused; --sprt has 3, and 3 & 2 is 2, so it passes. --merge carries kMerges itself and
    // passes its own test.
    if (!options.merge.empty() && !(row.runs & kMerges)) {
      *error = name + " does not apply to --merge, which sums up records played already";
      return false;
    }
    if (!options.ratings.empty() && !(row.runs & kRates)) {
      *error = name + " does not apply to --ratings, which rates records played already";
      return false;
    }
    // A row without a test of its own holds an empty std::function, which is false here and must
    // not be called.
    if (row.applies) {
      // These tests see the finished options and all the names given, so they may depend on
      // options that stood later on the line.
      const std::string why = row.applies(options, options_given);
      if (!why.empty()) {
        *error = why;
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void print_usage(std::FILE* out) {
  // The option and its argument in a column this wide, its help beside it.
  constexpr std::size_t kColumn = 24;
  std::string text = "usage: vesk-match [options]\n";
  for (const OptionRow& row : option_table()) {
    std::string head = row.name;
    // A flag has an empty argument, and its name then stands without a trailing space.
    if (*row.argument != '\0') head += std::string(" ") + row.argument;
    text += io::help_row(head, row.help, kColumn);
  }
  std::fputs(text.c_str(), out);
}

std::vector<std::string> match_option_names() {
  std::vector<std::string> names;
  // Takes every row in table order, --help included, though it has no reader.
  for (const OptionRow& row : option_table()) names.push_back(row.name);
  return names;
}

bool parse_options(int argc, char** argv, Options* options, std::string* error) {
  std::vector<std::string> options_given;
  // Starts at 1, past the program's name in argv[0].
  OptionReader reader(argc, argv, 1, options, error);
  while (reader.next() < argc) {
    const std::string option = argv[reader.next()];
    const OptionRow* row = find_option(option);
    // A stray word ends up here too: in "--games 10 20" the reader takes only "10", and "20" is
    // then looked up as an option and refused.
    if (row == nullptr || !row->read) {
      *error = "unknown option '" + printable(option) + "'";
      return false;
    }
    // Each option gets a fresh reader that starts just after its name and carries no text over
    // from the one before. In "--games 10 --resume" it starts at index 2, value() moves it to 3,
    // and the loop finds "--resume" there.
    reader = OptionReader(argc, argv, reader.next() + 1, options, error);
    reader.start(option);
    if (!row->read(reader)) return false;
    // Added only once the arguments have been read. An option given twice is listed twice, which
    // the searches for a name do not mind.
    options_given.push_back(option);
  }
  const bool black_or_white = given(options_given, "--black") || given(options_given, "--white");
  // Both write time_control, so without this refusal the later one would win without a word.
  if (given(options_given, "--tc") && given(options_given, "--st")) {
    *error = "--tc and --st both give the engines' time: give one of them";
    return false;
  }
  if (!check_each(*options, options_given, error)) return false;
  // Once `named` is set, check_options leaves `command` unread, so the commands of --black and
  // --white would be dropped silently if they were let through.
  if (black_or_white && options->named) {
    *error = "--engine replaces --black and --white: give every engine with --engine";
    return false;
  }
  // The order matters: check_options builds the engine list and settles the tournament, and
  // check_applies asks the rows about that state. Each check runs only if those before it passed,
  // so *error holds the message of the first refusal.
  return check_options(options, error) && check_conflicts(options_given, error) &&
         check_applies(*options, options_given, error);
}

int read_command_line(int argc, char** argv, Options* options) {
  // --help is searched for in every position before anything is parsed, so it is answered even
  // after a wrong option or in the place of another option's value.
  for (int k = 1; k < argc; ++k) {
    if (std::string(argv[k]) == "--help") {
      print_usage(stdout);
      return io::finish_standard_output(kProgram, 0);
    }
  }
  std::string error;
  if (!parse_options(argc, argv, options, &error)) return io::usage_error(kProgram, error);
  // kRun tells the caller that the options are read and the run can start. The help and a refused
  // line return what the io functions give instead.
  return io::kRun;
}

bool check_merged_options(const Options& options, const std::vector<std::string>& names,
                          int* anchor, std::string* error) {
  // check_options can count only engines from the command line. Those of a merge are known once
  // its records are read, so the same limit is applied to their names here.
  if (options.sprt && names.size() > kEngines) {
    *error = sprt_engines_refusal(names.size(), "the engines of these records: ");
    return false;
  }
  *anchor = kPoolMean;
  // A name that is found is still refused when the records hold only two engines, as the --anchor
  // row does for a run that plays. The mean of the pool passes with any number of engines.
  if (!anchor_engine(options, names, anchor) ||
      (*anchor != kPoolMean && names.size() <= kEngines)) {
    *error = "--anchor " + options.anchor + " names no engine of these records' tournament";
    return false;
  }
  return true;
}
