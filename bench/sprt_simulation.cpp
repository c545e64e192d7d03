// vesk-sprt-simulation RUNS ELO0 ELO1 [ALPHA BETA [normalized]]: runs the match runner's
// sequential test RUNS times on pair results drawn exactly at ELO0 and RUNS times exactly at ELO1,
// for two shapes of pair law, and prints how often each truth led to the wrong verdict (the real
// alpha and beta), how often to none, and the mean number of pairs a test took.
#include "sprt_simulation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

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

bool read_number(const char* text, double* value) {
  char* end = nullptr;
  *value = std::strtod(text, &end);
  return end != text && *end == '\0';
}

void report(const char* truth, const simulation::Rates& rates, long wrong, double nominal) {
  std::printf("  at %s: wrong verdict %.2f%% (nominal %.2f%%), undecided %ld, mean pairs %.0f\n",
              truth, kPercent * double(wrong) / double(rates.runs), kPercent * nominal,
              rates.undecided, rates.mean_pairs);
}

}  // namespace

int main(int argc, char** argv) {
  SprtSettings settings;
  double runs = 0;
  const bool ok = (argc == 4 || argc == 6 || argc == 7) && read_number(argv[1], &runs) &&
                  runs >= 1 && read_number(argv[2], &settings.elo0) &&
                  read_number(argv[3], &settings.elo1) && settings.elo0 < settings.elo1 &&
                  (argc < 6 || (read_number(argv[4], &settings.alpha) &&
                                read_number(argv[5], &settings.beta))) &&
                  (argc < 7 || std::string(argv[6]) == "normalized");
  if (!ok) {
    std::fprintf(stderr, "usage: vesk-sprt-simulation RUNS ELO0 ELO1 [ALPHA BETA [normalized]]\n");
    return 2;
  }
  if (argc == 7) settings.model = SprtModel::kNormalized;
  std::printf("SPRT %selo0 %g elo1 %g alpha %g beta %g, %.0f runs at each truth\n",
              argc == 7 ? "normalized " : "", settings.elo0, settings.elo1, settings.alpha,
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
  return 0;
}
