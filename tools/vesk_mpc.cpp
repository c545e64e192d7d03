// vesk-mpc [--games N] [--seed S] [--depth D] [--solve-empties E] [--threads T] [--weights FILE]
// OUTPUT: fits the selectivity statistics of Multi-ProbCut on Vesk's own searches (with the
// built-in evaluation or the weights of FILE) and writes them to OUTPUT.
//
// Positions come from seeded games: a few random moves, then the moves of a shallow search with a
// random move now and then. At each position the midgame search runs at every depth up to D, and
// up to E empty squares the exact solver too; each deep value is fitted, per evaluation stage and
// depth (per empty squares in the endgame), by least squares on the value of its shallow search.
// Depths beyond D and empty squares beyond E, too costly to fit in minutes, take the deepest fit
// measured with its deviation grown along the line fitted to the measured ones.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "file_writer.h"
#include "options.h"
#include "pattern_eval.h"
#include "rules.h"
#include "search.h"
#include "selectivity.h"
#include "tool_options.h"

namespace {

using selectivity::Fit;

constexpr const char* kProgram = "vesk-mpc";
// The moves of a game played at random before the search plays, and then one in this many.
constexpr int kRandomMoves = 8;
constexpr int kRandomOneIn = 8;
// The plies of the search that plays the games.
constexpr int kPlayDepth = 2;
// Fewer samples than this make no fit of their own.
constexpr std::size_t kMinSamples = 24;
// Each search's own table.
constexpr std::size_t kTableMegabytes = 16;

int empties_of(const Othello& position) {
  return kSquareCount - std::popcount(position.black | position.white);
}

// The plies of the shallow search that predicts a search `deep` plies deep (or an exact solve of
// `deep` empty squares, with `divisor` 4 rather than 3): about a third (a quarter) as deep, of
// the same parity, since the side to move at the horizon biases the evaluation.
int shallow_depth(int deep, int divisor) {
  int shallow = deep / divisor;
  shallow += (deep - shallow) & 1;
  return shallow;
}
constexpr int kMidgameDivisor = 3;
constexpr int kEndgameDivisor = 4;

// The positions of `games` seeded games where the side to move has a legal square.
std::vector<Othello> game_positions(int games, unsigned seed) {
  std::mt19937 random(seed);
  search::TranspositionTable table(kTableMegabytes);
  search::Limits limits;
  limits.depth = kPlayDepth;
  std::vector<Othello> positions;
  for (int game = 0; game < games; ++game) {
    Othello position = kStartPosition;
    while (!position.game_over) {
      if (must_pass(position)) {
        play(&position, kPass);
        continue;
      }
      positions.push_back(position);
      int move = kPass;
      if (position.ply_count < kRandomMoves || random() % kRandomOneIn == 0) {
        std::vector<int> squares;
        for (U64 moves = position.legal; moves != 0; moves &= moves - 1) {
          squares.push_back(std::countr_zero(moves));
        }
        move = squares[random() % squares.size()];
      } else {
        move = search::best_move(position, limits, &table).move;
      }
      play(&position, move);
    }
  }
  return positions;
}

// A midgame score in evaluation units, a finished game's as its disc difference in units.
double units(int score) {
  if (score > search::kWinScore) return (score - search::kWinScore) * search::kUnitsPerDisc;
  if (score < -search::kWinScore) return (score + search::kWinScore) * search::kUnitsPerDisc;
  return score;
}

struct Sample {
  double shallow;
  double deep;
};

// What one position adds: midgame samples by depth and, when solved, one endgame sample.
struct Measured {
  int empties = 0;
  std::vector<Sample> midgame;  // [depth], for depths kMinDepth to the deepest searched
  bool solved = false;
  Sample endgame{};
};

Measured measure(const Othello& position, int max_depth, int solve_empties,
                 search::TranspositionTable* table) {
  Measured measured;
  measured.empties = empties_of(position);
  const int deepest = std::min(max_depth, measured.empties);
  std::vector<double> values(static_cast<std::size_t>(deepest) + 1);
  values[0] = search::evaluate(player_discs(position), opponent_discs(position));
  for (int depth = 1; depth <= deepest; ++depth) {
    search::Limits limits;
    limits.depth = depth;
    values[static_cast<std::size_t>(depth)] =
        units(search::best_move(position, limits, table).score);
  }
  measured.midgame.resize(static_cast<std::size_t>(deepest) + 1);
  for (int depth = selectivity::kMinDepth; depth <= deepest; ++depth) {
    measured.midgame[static_cast<std::size_t>(depth)] = {
        values[static_cast<std::size_t>(shallow_depth(depth, kMidgameDivisor))],
        values[static_cast<std::size_t>(depth)]};
  }
  if (measured.empties >= selectivity::kMinEmpties && measured.empties <= solve_empties) {
    const int shallow = shallow_depth(measured.empties, kEndgameDivisor);
    double predicted = values[0];
    if (shallow > 0) {
      search::Limits limits;
      limits.depth = shallow;
      predicted = units(search::best_move(position, limits, table).score);
    }
    measured.solved = true;
    measured.endgame = {predicted, static_cast<double>(search::solve(position, table).score)};
  }
  return measured;
}

// The least-squares line of deep on shallow and its residual deviation, or false with too few
// samples.
bool fit_line(const std::vector<Sample>& samples, Fit* fit) {
  if (samples.size() < kMinSamples) return false;
  double mean_x = 0;
  double mean_y = 0;
  for (const Sample& sample : samples) {
    mean_x += sample.shallow;
    mean_y += sample.deep;
  }
  const auto n = static_cast<double>(samples.size());
  mean_x /= n;
  mean_y /= n;
  double sxx = 0;
  double sxy = 0;
  for (const Sample& sample : samples) {
    sxx += (sample.shallow - mean_x) * (sample.shallow - mean_x);
    sxy += (sample.shallow - mean_x) * (sample.deep - mean_y);
  }
  if (sxx <= 0 || sxy <= 0) return false;
  fit->slope = sxy / sxx;
  fit->intercept = mean_y - fit->slope * mean_x;
  double residuals = 0;
  for (const Sample& sample : samples) {
    const double residual = sample.deep - (fit->slope * sample.shallow + fit->intercept);
    residuals += residual * residual;
  }
  fit->sigma = std::max(std::sqrt(residuals / n), 1.0 / search::kUnitsPerDisc);
  return true;
}

// Fills the entries of `fits` from `first` to `last` that have none (fitted[k] false): beyond the
// fitted ones, the deepest fit with its deviation on the line of the fitted deviations; before
// them, the shallowest fit.
void extend(std::vector<Fit>* fits, const std::vector<bool>& fitted, int first, int last,
            int divisor) {
  std::vector<int> known;
  for (int k = first; k <= last; ++k) {
    if (fitted[static_cast<std::size_t>(k)]) known.push_back(k);
  }
  if (known.empty()) return;
  // sigma ≈ c0 + c1 · k over the fitted ones; never shrinking with depth.
  double c1 = 0;
  if (known.size() >= 2) {
    double mean_k = 0;
    double mean_s = 0;
    for (int k : known) {
      mean_k += k;
      mean_s += (*fits)[static_cast<std::size_t>(k)].sigma;
    }
    mean_k /= static_cast<double>(known.size());
    mean_s /= static_cast<double>(known.size());
    double skk = 0;
    double sks = 0;
    for (int k : known) {
      skk += (k - mean_k) * (k - mean_k);
      sks += (k - mean_k) * ((*fits)[static_cast<std::size_t>(k)].sigma - mean_s);
    }
    c1 = std::max(sks / skk, 0.0);
  }
  const Fit shallowest = (*fits)[static_cast<std::size_t>(known.front())];
  const Fit deepest = (*fits)[static_cast<std::size_t>(known.back())];
  for (int k = first; k <= last; ++k) {
    Fit& fit = (*fits)[static_cast<std::size_t>(k)];
    if (fitted[static_cast<std::size_t>(k)]) continue;
    fit = k < known.front() ? shallowest : deepest;
    if (k > known.back()) fit.sigma = deepest.sigma + c1 * (k - known.back());
    fit.shallow = shallow_depth(k, divisor);
  }
}

// Every position's samples, searched on `settings.threads` threads. Each position alone on a
// fresh table generation: the samples do not depend on the threads.
std::vector<Measured> measure_all(const std::vector<Othello>& positions,
                                  const MpcSettings& settings) {
  std::vector<Measured> measured(positions.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < settings.threads; ++t) {
    workers.emplace_back([&] {
      search::TranspositionTable table(kTableMegabytes);
      for (std::size_t k; (k = next.fetch_add(1)) < positions.size();) {
        measured[k] = measure(positions[k], settings.depth, settings.solve_empties, &table);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  return measured;
}

// The fits of the samples: per stage and depth in the midgame, per empty squares in the endgame.
selectivity::Statistics fit_statistics(const std::vector<Measured>& measured,
                                       const MpcSettings& settings) {
  selectivity::Statistics statistics;
  for (int stage = 0; stage < pattern_eval::kStages; ++stage) {
    std::vector<Fit> fits(selectivity::kMaxDepth + 1);
    std::vector<bool> fitted(selectivity::kMaxDepth + 1, false);
    for (int depth = selectivity::kMinDepth; depth <= settings.depth; ++depth) {
      std::vector<Sample> samples;
      for (const Measured& one : measured) {
        if (pattern_eval::stage_of(one.empties) == stage &&
            static_cast<int>(one.midgame.size()) > depth) {
          samples.push_back(one.midgame[static_cast<std::size_t>(depth)]);
        }
      }
      fitted[static_cast<std::size_t>(depth)] =
          fit_line(samples, &fits[static_cast<std::size_t>(depth)]);
      fits[static_cast<std::size_t>(depth)].shallow = shallow_depth(depth, kMidgameDivisor);
    }
    extend(&fits, fitted, selectivity::kMinDepth, selectivity::kMaxDepth, kMidgameDivisor);
    if (std::none_of(fitted.begin(), fitted.end(), [](bool b) { return b; })) {
      // A stage no game reached deep enough (the last squares): its neighbour's fits.
      statistics.midgame[static_cast<std::size_t>(stage)] =
          statistics.midgame[static_cast<std::size_t>(stage > 0 ? stage - 1 : 0)];
      continue;
    }
    std::copy(fits.begin(), fits.end(),
              statistics.midgame[static_cast<std::size_t>(stage)].begin());
  }
  std::vector<Fit> fits(selectivity::kMaxEmpties + 1);
  std::vector<bool> fitted(selectivity::kMaxEmpties + 1, false);
  for (int empties = selectivity::kMinEmpties; empties <= settings.solve_empties; ++empties) {
    std::vector<Sample> samples;
    for (const Measured& one : measured) {
      if (one.solved && one.empties == empties) samples.push_back(one.endgame);
    }
    fitted[static_cast<std::size_t>(empties)] =
        fit_line(samples, &fits[static_cast<std::size_t>(empties)]);
    fits[static_cast<std::size_t>(empties)].shallow = shallow_depth(empties, kEndgameDivisor);
  }
  extend(&fits, fitted, selectivity::kMinEmpties, selectivity::kMaxEmpties, kEndgameDivisor);
  std::copy(fits.begin(), fits.end(), statistics.endgame.begin());
  return statistics;
}

// The statistics file's text, with a comment line saying how it was made.
std::string statistics_text(const selectivity::Statistics& statistics,
                            const MpcSettings& settings) {
  std::string text = selectivity::encode_statistics(statistics);
  // The weights file's name only, so that the same run in another folder writes the same file.
  const std::string weights = std::filesystem::path(settings.weights).filename().string();
  const std::string comment = "# fitted by: vesk-mpc --games " + std::to_string(settings.games) +
                              " --seed " + std::to_string(settings.seed) + " --depth " +
                              std::to_string(settings.depth) + " --solve-empties " +
                              std::to_string(settings.solve_empties) +
                              (weights.empty() ? "" : " --weights " + weights) + "\n";
  text.insert(text.find('\n') + 1, comment);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  MpcSettings settings;
  std::vector<std::string> operands;
  if (const int status = io::read_command_line(mpc_program(&settings), argc, argv, &operands);
      status != io::kRun) {
    return status;
  }
  const std::string& output = operands[0];
  std::string error;
  if (!settings.weights.empty() && !pattern_eval::use_weights_file(settings.weights, &error)) {
    return io::run_failure(kProgram, "--weights " + error);
  }
  // An output that cannot be written stops the run before its minutes of searching; the file
  // that stands there is kept until the new one is whole.
  if (!io::check_distinct_files({{"--weights", settings.weights, false}, {"OUTPUT", output, true}},
                                &error)) {
    return io::usage_error(kProgram, error);
  }
  if (!io::check_writable(output, &error)) return io::run_failure(kProgram, error);

  pattern_eval::prepare();
  const std::vector<Othello> positions =
      game_positions(settings.games, static_cast<unsigned>(settings.seed));
  std::fprintf(stderr, "vesk-mpc: %zu positions from %d games\n", positions.size(), settings.games);
  const std::string text =
      statistics_text(fit_statistics(measure_all(positions, settings), settings), settings);

  selectivity::Statistics check;
  if (!selectivity::decode_statistics(text, &check, &error)) {
    return io::run_failure(kProgram, "too few positions to fit every depth: " + error);
  }
  if (!io::write_file(output, text, &error)) return io::run_failure(kProgram, error);
  return 0;
}
