#include "command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <utility>

#include "engine_words.h"
#include "rules.h"

void print_usage(std::FILE* out) {
  std::fprintf(
      out,
      "usage: vesk-match [options]\n"
      "  --black CMD              engine A, Black in odd games (default: vesk beside this tool)\n"
      "  --white CMD              engine B, Black in even games (default: the same)\n"
      "  --engine KEY=VALUE...    one engine, given once per engine, instead of --black/--white:\n"
      "                           name=NAME cmd=PROGRAM [arg=ARG]... [proto=numbered|gtp|nboard]\n"
      "                           [dir=DIR] [env=NAME=VALUE]... [tc=CLOCK] [timeout=S]\n"
      "  --tournament KIND        gauntlet (the first engine against each other one) or\n"
      "                           round-robin (every pair; the default for three engines or more)\n"
      "  --games N                games per pairing (default 1; one game shows every move)\n"
      "  --openings FILE|none     openings, one move list per line, used in file order\n"
      "  --start K                begin at opening K of the file (default 1)\n"
      "  --random-openings PLIES  random openings of PLIES moves (default %d for more than 1 "
      "game)\n"
      "  --seed S                 seed of the random openings (default %llu)\n"
      "  --sprt ELO0 ELO1 [ALPHA BETA]  stop when the test decides (default 0.05 0.05)\n"
      "  --sprt-model MODEL       the Elo of ELO0 and ELO1: logistic (the default) or normalized\n"
      "  --record FILE            append each finished game to FILE as a GGF line\n"
      "  --resume                 play only the games FILE does not hold yet\n"
      "  --engine-log DIR         keep each engine's standard error and commands in DIR\n"
      "  --concurrency N          play N games at once, each with its own engines (default 1)\n"
      "  --shard I/N              play only the pairs whose index is I modulo N (0 <= I < N)\n"
      "  --merge FILE...          sum up the records of one match, with --sprt its verdict\n"
      "  --results FILE.json      keep the results in FILE.json for scripts, rewritten as games "
      "end\n"
      "  --report FILE.html       keep a page of the results and games, rewritten as games end\n"
      "  --tc CLOCK               each engine's clock, in seconds: B+I (B for the game, I more "
      "for\n"
      "                           each move), or M/B+I (B again after every M own moves); an\n"
      "                           engine's tc=CLOCK gives it its own\n"
      "  --st S                   S seconds for each move instead of a clock\n"
      "  --time-margin MS         milliseconds a move may run past its clock before it loses on\n"
      "                           time (default %lld)\n"
      "  --timeout S              seconds an engine may take per answer, and per move without a\n"
      "                           clock (default %g)\n"
      "  --max-forfeits N         stop when an engine forfeits N games in a row (default %ld; 0: "
      "never)\n"
      "  --help                   show this and exit\n",
      kDefaultOpeningPlies, static_cast<unsigned long long>(kDefaultSeed),
      static_cast<long long>(kDefaultTimeMargin.count()), kDefaultTimeout, kDefaultMaxForfeits);
}

namespace {

// Whole-text numbers; the target changes only when the text is one.
bool read_long(const char* text, long* value) {
  char* end = nullptr;
  const long read = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0') return false;
  *value = read;
  return true;
}

bool read_double(const char* text, double* value) {
  char* end = nullptr;
  const double read = std::strtod(text, &end);
  if (*text == '\0' || *end != '\0' || !std::isfinite(read)) return false;
  *value = read;
  return true;
}

// The options a merge takes; every other one belongs to a run that plays games.
const char* const kMergeOptions[] = {"--merge", "--sprt", "--sprt-model", "--results", "--report"};

// Refuses options given together that do not apply to each other, naming them.
bool check_combinations(const Options& options, const std::vector<std::string>& given,
                        std::string* error) {
  const auto has = [&given](const char* option) {
    return std::find(given.begin(), given.end(), option) != given.end();
  };
  if (!options.merge.empty()) {
    for (const std::string& option : given) {
      if (std::find(std::begin(kMergeOptions), std::end(kMergeOptions), option) ==
          std::end(kMergeOptions)) {
        *error = option + " does not apply to --merge, which sums up records played already";
        return false;
      }
    }
  }
  if (has("--tournament") && !options.named) {
    *error = "--tournament needs its engines given with --engine";
    return false;
  }
  if (has("--sprt-model") && !options.sprt) {
    *error = "--sprt-model sets the scale of --sprt's bounds: give it with --sprt";
    return false;
  }
  if (has("--openings") && has("--random-openings")) {
    *error = "--openings and --random-openings both choose the openings: give one of them";
    return false;
  }
  const bool from_file = has("--openings") && options.openings_file != "none";
  if (has("--start") && !from_file) {
    *error = "--start picks the first opening of an --openings file: it does not apply to " +
             std::string(has("--openings") ? "--openings none" : "random openings");
    return false;
  }
  if (has("--seed") && has("--openings")) {
    *error =
        "--seed draws random openings: it does not apply to --openings " + options.openings_file;
    return false;
  }
  if (has("--seed") && options.games == 1 && !has("--random-openings")) {
    *error = "--seed draws random openings, which a single game plays only with --random-openings";
    return false;
  }
  return true;
}

// The bounds of the sequential test must be in order, and its error rates leave room between
// them: at ALPHA + BETA >= 1 the bound of H0 would lie at or above the bound of H1.
bool check_sprt(const SprtSettings& sprt, std::string* error) {
  char given[96];
  if (!(sprt.elo0 < sprt.elo1)) {
    std::snprintf(given, sizeof given, "%g and %g", sprt.elo0, sprt.elo1);
    *error = std::string("--sprt takes ELO0 below ELO1, not ") + given;
    return false;
  }
  for (const auto& [name, rate] : {std::pair{"ALPHA", sprt.alpha}, std::pair{"BETA", sprt.beta}}) {
    if (!(rate > 0 && rate < 1)) {
      std::snprintf(given, sizeof given, "%g", rate);
      *error = std::string("--sprt takes ") + name + " above 0 and below 1, not " + given;
      return false;
    }
  }
  if (sprt.alpha + sprt.beta >= 1) {
    std::snprintf(given, sizeof given, "%g + %g", sprt.alpha, sprt.beta);
    *error = std::string("--sprt takes ALPHA + BETA below 1, not ") + given +
             ": the bounds of H0 and H1 would cross";
    return false;
  }
  return true;
}

// "I/N" with 0 <= I < N.
bool read_shard(const char* text, Shard* shard) {
  const std::string whole = text;
  const std::size_t slash = whole.find('/');
  long index = 0, count = 0;
  if (slash == std::string::npos || !read_long(whole.substr(0, slash).c_str(), &index) ||
      !read_long(whole.substr(slash + 1).c_str(), &count) || index < 0 || index >= count) {
    return false;
  }
  *shard = {index, count};
  return true;
}

// The folder that `path` would be written in exists.
bool folder_exists(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  struct stat status {};
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Two paths name the same file: the same text, or the same file on the disk.
bool same_file(const std::string& one, const std::string& other) {
  if (one == other) return true;
  struct stat first {
  }, second{};
  return stat(one.c_str(), &first) == 0 && stat(other.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The files a run writes must be files of their own: one written over another, or over a
// record being merged, would lose it.
bool check_outputs(const Options& options, std::string* error) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!options.record.empty()) files.emplace_back("--record", options.record);
  for (const std::string& path : options.merge) files.emplace_back("--merge", path);
  for (const auto& [option, path] :
       {std::pair{"--results", options.results}, std::pair{"--report", options.report}}) {
    if (path.empty()) continue;
    if (!folder_exists(path)) {
      *error = std::string(option) + " " + path + ": its folder does not exist";
      return false;
    }
    if (is_directory(path)) {
      *error = std::string(option) + " " + path + ": it is a directory";
      return false;
    }
    for (const auto& [other_option, other] : files) {
      if (same_file(path, other)) {
        *error = std::string(option) + " " + path + " would write over the file of " +
                 other_option + ": give it a file of its own";
        return false;
      }
    }
    files.emplace_back(option, path);
  }
  return true;
}

// Names the engines were given must tell them apart.
bool check_names(const std::vector<EngineConfig>& engines, std::string* error) {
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
  if (options->named && options->engines.size() < kEngines) {
    *error = "--engine is given once per engine, for two engines or more";
    return false;
  }
  if (!options->named) {
    for (const std::string& command : options->command) {
      options->engines.push_back(engine_from_command(command));
    }
  }
  if (!check_names(options->engines, error)) return false;
  if (options->engines.size() == kEngines) {
    options->tournament = TournamentKind::kMatch;
  } else if (options->tournament == TournamentKind::kMatch) {
    options->tournament = TournamentKind::kRoundRobin;
  }
  if (options->sprt && options->engines.size() > kEngines) {
    *error = "--sprt compares two engines, not " + std::to_string(options->engines.size());
    return false;
  }
  if (!check_outputs(*options, error)) return false;
  if (options->resume && options->record.empty()) {
    *error = "--resume needs --record FILE";
    return false;
  }
  if (options->sprt && options->shard.count > 1) {
    *error = "--sprt decides on the whole match: give it to --merge, not to a --shard";
    return false;
  }
  return true;
}

}  // namespace

bool parse_options(int argc, char** argv, Options* options, std::string* error) {
  bool black_or_white = false;
  const auto value = [&](int* k, const std::string& option, const char** text) {
    if (*k + 1 >= argc) {
      *error = option + " needs a value";
      return false;
    }
    *text = argv[++*k];
    return true;
  };
  bool clock_given = false, move_time_given = false;
  std::vector<std::string> options_given;
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    options_given.push_back(option);
    const char* text = nullptr;
    long number = 0;
    const auto bad = [&](const std::string& what) {
      *error = option + " takes " + what + ", not '" + text + "'";
      return false;
    };
    if (option == "--black" || option == "--white") {
      if (!value(&k, option, &text)) return false;
      options->command[option == "--black" ? 0 : 1] = text;
      black_or_white = true;
    } else if (option == "--engine") {
      std::vector<std::string> words;
      while (k + 1 < argc && std::string(argv[k + 1]).rfind("--", 0) != 0)
        words.push_back(argv[++k]);
      EngineConfig config;
      if (!parse_engine_words(words, &config, error)) return false;
      options->engines.push_back(std::move(config));
      options->named = true;
    } else if (option == "--tournament") {
      if (!value(&k, option, &text)) return false;
      if (!tournament_from_name(text, &options->tournament)) return bad("gauntlet or round-robin");
    } else if (option == "--results" || option == "--report") {
      if (!value(&k, option, &text)) return false;
      (option == "--results" ? options->results : options->report) = text;
    } else if (option == "--games") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &options->games) || options->games < 1) return bad("a number from 1");
    } else if (option == "--tc" || option == "--st") {
      if (!value(&k, option, &text)) return false;
      TimeControl control;
      if (option == "--tc" && !parse_bank_control(text, &control)) {
        return bad(clock_forms());
      }
      if (option == "--st" && !parse_move_time(text, &control)) {
        return bad("seconds above 0 and up to a day");
      }
      (option == "--tc" ? clock_given : move_time_given) = true;
      options->time_control = control;
    } else if (option == "--time-margin") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &number) || number < 0 ||
          number > std::chrono::duration_cast<std::chrono::milliseconds>(kMaxControlTime).count()) {
        return bad("whole milliseconds from 0 up to a day");
      }
      options->time_margin = std::chrono::milliseconds(number);
    } else if (option == "--timeout") {
      if (!value(&k, option, &text)) return false;
      if (!read_double(text, &options->timeout) || options->timeout <= 0 ||
          options->timeout > kMaxTimeout) {
        char most[32];
        std::snprintf(most, sizeof most, "%g", kMaxTimeout);
        return bad(std::string("a positive number of seconds up to ") + most);
      }
    } else if (option == "--openings") {
      if (!value(&k, option, &text)) return false;
      options->openings_file = text;
      options->openings_given = true;
    } else if (option == "--start") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &number) || number < 1 || number > std::numeric_limits<int>::max()) {
        return bad("a number from 1");
      }
      options->start = static_cast<int>(number);
    } else if (option == "--random-openings") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &number) || number < 0 || number > kSquareCount) {
        return bad("a number of moves from 0 to " + std::to_string(kSquareCount));
      }
      options->random_plies = static_cast<int>(number);
      options->openings_file.clear();
      options->openings_given = true;
    } else if (option == "--seed") {
      if (!value(&k, option, &text)) return false;
      char* end = nullptr;
      options->seed = std::strtoull(text, &end, 10);
      if (*text == '\0' || *text == '-' || *end != '\0') return bad("a whole number");
    } else if (option == "--sprt") {
      SprtSettings& sprt = options->sprt_settings;
      double* values[] = {&sprt.elo0, &sprt.elo1, &sprt.alpha, &sprt.beta};
      constexpr int kRequired = 2;
      int read = 0;
      for (double* target : values) {
        const bool given = k + 1 < argc && read_double(argv[k + 1], target);
        if (!given && read < kRequired) {
          *error = "--sprt takes ELO0 ELO1 and optionally ALPHA BETA";
          return false;
        }
        if (!given) break;
        ++k;
        ++read;
      }
      if (read == kRequired + 1) {
        *error = "--sprt takes ELO0 ELO1 and optionally ALPHA BETA, both or neither";
        return false;
      }
      if (!check_sprt(sprt, error)) return false;
      options->sprt = true;
    } else if (option == "--sprt-model") {
      if (!value(&k, option, &text)) return false;
      if (!sprt_model_from_name(text, &options->sprt_settings.model)) {
        return bad("logistic or normalized");
      }
    } else if (option == "--record") {
      if (!value(&k, option, &text)) return false;
      options->record = text;
    } else if (option == "--engine-log") {
      if (!value(&k, option, &text)) return false;
      options->engine_log = text;
    } else if (option == "--resume") {
      options->resume = true;
    } else if (option == "--concurrency") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &options->concurrency) || options->concurrency < 1 ||
          options->concurrency > kMaxConcurrency) {
        return bad(("a number from 1 to " + std::to_string(kMaxConcurrency)).c_str());
      }
    } else if (option == "--max-forfeits") {
      if (!value(&k, option, &text)) return false;
      if (!read_long(text, &options->max_forfeits) || options->max_forfeits < 0) {
        return bad("a number from 0 (0: never stop)");
      }
    } else if (option == "--shard") {
      if (!value(&k, option, &text)) return false;
      if (!read_shard(text, &options->shard)) return bad("I/N with 0 <= I < N");
    } else if (option == "--merge") {
      while (k + 1 < argc && std::string(argv[k + 1]).rfind("--", 0) != 0) {
        options->merge.push_back(argv[++k]);
      }
      if (options->merge.empty()) {
        *error = "--merge needs record files";
        return false;
      }
    } else {
      *error = "unknown option '" + option + "'";
      return false;
    }
  }
  if (clock_given && move_time_given) {
    *error = "--tc and --st both give the engines' time: give one of them";
    return false;
  }
  if (black_or_white && options->named) {
    *error = "--engine replaces --black and --white: give every engine with --engine";
    return false;
  }
  return check_options(options, error) && check_combinations(*options, options_given, error);
}
