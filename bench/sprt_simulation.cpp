// vesk-sprt-simulation RUNS ELO0 ELO1 [ALPHA BETA [normalized]]: runs the match runner's
// sequential test RUNS times on pair results drawn exactly at ELO0 and RUNS times exactly at ELO1,
// for two shapes of pair law, and prints how often each truth led to the wrong verdict (the real
// alpha and beta), how often to none, and the mean number of pairs a test took.
#include "sprt_simulation.h"

#include <cstdio>
#include <string>
#include <vector>

#include "numbers.h"
#include "options.h"
#include "printable.h"
#include "standard_output.h"
#include "tool_options.h"

namespace {

constexpr const char* kProgram = "vesk-sprt-simulation";
constexpr std::uint64_t kSeed = 20;
// A test still undecided after this many pairs counts as undecided.
constexpr long kMaxPairs = 1000000;
constexpr double kPercent = 100;

struct NamedShape {
  const char* name;
  simulation::Shape shape;
};

constexpr NamedShape kShapes[] = {
    {"independent games, 20% draws", {0.2, 0}},
    {"40% of pairs split by the opening, 10% draws", {0.1, 0.4}},
};

// Reads operand `name` as a decimal from `least` to `most`, ends excluded where `open` says so;
// false with a message naming it and what it takes.
bool read_operand(const char* name, const std::string& text, double least, double most, bool open,
                  const char* what, double* value, std::string* error) {
  if (io::read_decimal(text, least, most, value) == io::NumberRead::kNumber &&
      (!open || (*value > least && *value < most))) {
    return true;
  }
  *error = io::option_refusal(name, what, text);
  return false;
}

void report(const char* truth, const simulation::Rates& rates, long wrong, double nominal) {
  std::printf("  at %s: wrong verdict %.2f%% (nominal %.2f%%), undecided %ld, mean pairs %.0f\n",
              truth, kPercent * double(wrong) / double(rates.runs), kPercent * nominal,
              rates.undecided, rates.mean_pairs);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(sprt_simulation_program(), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  SprtSettings settings;
  double runs = 0;
  std::string error;
  constexpr double kMostRuns = 1e9;
  constexpr double kMostElo = 1e4;
  const std::size_t given = operands.size();
  if (given == 4) return io::usage_error(kProgram, "ALPHA and BETA are given together");
  if (!read_operand("RUNS", operands[0], 1, kMostRuns, false, "a number from 1", &runs, &error) ||
      !read_operand("ELO0", operands[1], -kMostElo, kMostElo, false, "a number", &settings.elo0,
                    &error) ||
      !read_operand("ELO1", operands[2], -kMostElo, kMostElo, false, "a number", &settings.elo1,
                    &error) ||
      (given > 3 && (!read_operand("ALPHA", operands[3], 0, 1, true, "a number between 0 and 1",
                                   &settings.alpha, &error) ||
                     !read_operand("BETA", operands[4], 0, 1, true, "a number between 0 and 1",
                                   &settings.beta, &error)))) {
    return io::usage_error(kProgram, error);
  }
  if (settings.elo0 >= settings.elo1)
    return io::usage_error(kProgram, "ELO0 takes a number below ELO1");
  if (given == 6 && operands[5] != "normalized") {
    return io::usage_error(kProgram,
                           "the last word is 'normalized', not '" + printable(operands[5]) + "'");
  }
  if (given == 6) settings.model = SprtModel::kNormalized;
  std::printf("SPRT %selo0 %g elo1 %g alpha %g beta %g, %.0f runs at each truth\n",
              given == 6 ? "normalized " : "", settings.elo0, settings.elo1, settings.alpha,
              settings.beta, runs);
  for (const NamedShape& named : kShapes) {
    std::printf("%s:\n", named.name);
    const auto at = [&](double elo) {
      return simulation::run_tests(simulation::law_at(named.shape, elo, settings.model), settings,
                                   long(runs), kMaxPairs, kSeed);
    };
    const simulation::Rates h0 = at(settings.elo0);
    report("ELO0", h0, h0.accepted_h1, settings.alpha);
    const simulation::Rates h1 = at(settings.elo1);
    report("ELO1", h1, h1.accepted_h0, settings.beta);
  }
  return io::finish_standard_output(kProgram, 0);
}
