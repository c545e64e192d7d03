// vesk-train --out FILE [options] RECORD...: fits the weights of the pattern evaluation to the
// positions of game records (vesk-match --record). Every position of every game counts once (its
// symmetric images are the same position); every tenth game is held out to measure the fit. The
// stages are fitted from the end of the game back: a position near the end is labelled with its
// exact value, any other with a search a few plies deep whose horizon lies in stages already
// fitted. Each stage is a least-squares fit by conjugate gradients, pulled toward the stage below
// so that a configuration few positions show keeps the weight it had there.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "notation.h"
#include "pattern_eval.h"
#include "record.h"
#include "search.h"

namespace {

using pattern_eval::kStages;
using pattern_eval::kStageWidth;
using pattern_eval::kUnitsPerDisc;

struct Settings {
  std::string out;
  std::vector<std::string> records;
  int exact_empties = 14;
  int depth = 4;
  double ridge = 5;
  int held_out_every = 10;
  int threads = 2;
};

constexpr int kMaxExactEmpties = 24;
constexpr int kMaxDepth = 12;
constexpr int kMaxThreads = 64;
constexpr int kFitIterations = 300;
constexpr double kFitTolerance = 1e-7;

int usage() {
  std::fprintf(stderr,
               "usage: vesk-train --out FILE [options] [RECORD...]\n"
               "  (with no RECORD, FILE gets weights of zero: an evaluation that sees nothing)\n"
               "  --out FILE      write the fitted weights to FILE\n"
               "  --exact N       label positions with N or fewer empty squares by exact solves\n"
               "                  (default 14, at most %d)\n"
               "  --depth D       label the others by searches D plies deep (default 4, %d to %d)\n"
               "  --ridge L       pull of each weight toward the stage below (default 5)\n"
               "  --held-out K    hold out every K-th game to measure the fit (default 10)\n"
               "  --threads N     label on N threads (default 2)\n",
               kMaxExactEmpties, kStageWidth, kMaxDepth);
  return 2;
}

// Reads a whole number from `low` to `high`.
bool read_bounded(const char* text, int low, int high, int* value) {
  const bool digits_only = text[0] != '\0' && text[std::strspn(text, "0123456789")] == '\0';
  return digits_only && read_int(text, value) && *value >= low && *value <= high;
}

bool parse_settings(int argc, char** argv, Settings* settings) {
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    const bool has_value = k + 1 < argc;
    if (option == "--out" && has_value) {
      settings->out = argv[++k];
    } else if (option == "--exact" && has_value) {
      if (!read_bounded(argv[++k], 0, kMaxExactEmpties, &settings->exact_empties)) return false;
    } else if (option == "--depth" && has_value) {
      if (!read_bounded(argv[++k], kStageWidth, kMaxDepth, &settings->depth)) return false;
    } else if (option == "--ridge" && has_value) {
      char* end = nullptr;
      settings->ridge = std::strtod(argv[++k], &end);
      if (*end != '\0' || !(settings->ridge > 0)) return false;
    } else if (option == "--held-out" && has_value) {
      if (!read_bounded(argv[++k], 2, 1000, &settings->held_out_every)) return false;
    } else if (option == "--threads" && has_value) {
      if (!read_bounded(argv[++k], 1, kMaxThreads, &settings->threads)) return false;
    } else if (option.starts_with("--")) {
      return false;
    } else {
      settings->records.push_back(option);
    }
  }
  return !settings->out.empty();
}

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// ---------------------------------------------------------------------------------------------
// Positions
// ---------------------------------------------------------------------------------------------

struct Sample {
  U64 player;
  U64 opponent;
  bool held_out;
  double label = 0;  // the value for the side to move, in discs
};

// The same position under every symmetry gives the same key.
std::pair<U64, U64> symmetry_key(U64 player, U64 opponent) {
  std::pair<U64, U64> key{player, opponent};
  for (int which = 1; which < kSymmetries; ++which) {
    key = std::min(key, {symmetric_board(player, which), symmetric_board(opponent, which)});
  }
  return key;
}

int empties(U64 player, U64 opponent) { return std::popcount(~(player | opponent)); }

// The whole file at `path`, every read checked, so that a directory or a failing disk is an error.
bool read_whole_file(const std::string& path, std::string* text, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = "cannot read " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  char buffer[1 << 16];
  std::size_t size;
  while ((size = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, size);
  const int read_error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (read_error != 0) {
    *error = "cannot read " + path + " (" + std::strerror(read_error) + ")";
    return false;
  }
  return true;
}

// The games of one record file; a file without a single game is an error, not nothing to learn.
bool read_record_file(const std::string& path, std::vector<GameRecord>* records,
                      std::string* error) {
  std::string text;
  if (!read_whole_file(path, &text, error)) return false;
  long complete_bytes = 0;
  std::string warning;
  if (!read_records_text(text, path, records, &complete_bytes, &warning, error)) return false;
  if (!warning.empty()) std::fprintf(stderr, "vesk-train: %s\n", warning.c_str());
  if (records->empty()) {
    *error = path + ": no game in it";
    return false;
  }
  return true;
}

// Every position of the records where the side to move has a square, once, by stage.
bool read_samples(const Settings& settings, std::vector<std::vector<Sample>>* stages, int* games,
                  int* repeated) {
  std::set<std::pair<U64, U64>> seen;
  for (const std::string& path : settings.records) {
    std::vector<GameRecord> records;
    std::string error;
    if (!read_record_file(path, &records, &error)) {
      std::fprintf(stderr, "vesk-train: %s\n", error.c_str());
      return false;
    }
    std::sort(records.begin(), records.end(),
              [](const GameRecord& a, const GameRecord& b) { return a.number < b.number; });
    for (const GameRecord& record : records) {
      const bool held_out = (*games)++ % settings.held_out_every == 0;
      Othello position = kStartPosition;
      for (const int move : record.moves) {
        if (!must_pass(position) && !position.game_over) {
          const U64 player = player_discs(position);
          const U64 opponent = opponent_discs(position);
          if (seen.insert(symmetry_key(player, opponent)).second) {
            (*stages)[pattern_eval::stage_of(empties(player, opponent))].push_back(
                {player, opponent, held_out});
          } else {
            ++*repeated;
          }
        }
        play(&position, move);
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Labels
// ---------------------------------------------------------------------------------------------

Othello position_of(U64 player, U64 opponent) {
  return {0, 0, false, player, opponent, legal_moves(player, opponent)};
}

// The value of a midgame search in discs: a finished game is worth its disc difference.
double discs_of(int score) {
  if (score > search::kWinScore / 2) return score - search::kWinScore;
  if (score < -search::kWinScore / 2) return score + search::kWinScore;
  return static_cast<double>(score) / kUnitsPerDisc;
}

using Tables = std::vector<std::unique_ptr<search::TranspositionTable>>;

// Labels the samples on one thread per table; the label of a position depends on the position and
// the weights in use alone.
void label(std::vector<Sample>* samples, const Settings& settings, const Tables& tables) {
  std::vector<std::thread> workers;
  for (int t = 0; t < settings.threads; ++t) {
    workers.emplace_back([&, t] {
      search::TranspositionTable* table = tables[t].get();
      search::Limits limits;
      limits.depth = settings.depth;
      for (std::size_t k = t; k < samples->size(); k += settings.threads) {
        Sample& sample = (*samples)[k];
        const Othello position = position_of(sample.player, sample.opponent);
        if (empties(sample.player, sample.opponent) <= settings.exact_empties) {
          sample.label = search::solve(position, table).score;
        } else {
          sample.label = discs_of(search::best_move(position, limits, table).score);
        }
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

// ---------------------------------------------------------------------------------------------
// The fit
// ---------------------------------------------------------------------------------------------

struct Row {
  std::vector<std::pair<int, int>> counts;
  double label;
};

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
  return sum;
}

// (A^T A + ridge I) v for the rows A.
void normal_product(const std::vector<Row>& rows, double ridge, const std::vector<double>& v,
                    std::vector<double>* out) {
  for (std::size_t k = 0; k < v.size(); ++k) (*out)[k] = ridge * v[k];
  for (const Row& row : rows) {
    double value = 0;
    for (const auto& [index, count] : row.counts) value += count * v[index];
    for (const auto& [index, count] : row.counts) (*out)[index] += count * value;
  }
}

// The change of the weights (in discs) that minimises the squared error of `rows`, whose labels
// are what the weights before the change leave unexplained, plus ridge times its squared length:
// conjugate gradients on the normal equations.
std::vector<double> fit_change(const std::vector<Row>& rows, int size, double ridge) {
  std::vector<double> change(size, 0.0);
  std::vector<double> residual(size, 0.0);
  for (const Row& row : rows) {
    for (const auto& [index, count] : row.counts) residual[index] += count * row.label;
  }
  const double target = std::sqrt(dot(residual, residual));
  std::vector<double> direction = residual;
  std::vector<double> product(size);
  double residual_norm = dot(residual, residual);
  for (int iteration = 0; iteration < kFitIterations; ++iteration) {
    if (std::sqrt(residual_norm) <= kFitTolerance * target || residual_norm == 0) break;
    normal_product(rows, ridge, direction, &product);
    const double step = residual_norm / dot(direction, product);
    for (int k = 0; k < size; ++k) {
      change[k] += step * direction[k];
      residual[k] -= step * product[k];
    }
    const double next_norm = dot(residual, residual);
    for (int k = 0; k < size; ++k) {
      direction[k] = residual[k] + next_norm / residual_norm * direction[k];
    }
    residual_norm = next_norm;
  }
  return change;
}

// The evaluation of a row by one stage of weights, in discs, as the engine computes it.
double predict(const Row& row, const std::int16_t* weights) {
  int score = 0;
  for (const auto& [index, count] : row.counts) score += count * weights[index];
  score = std::clamp(score, -pattern_eval::kMaxScore, pattern_eval::kMaxScore);
  return static_cast<double>(score) / kUnitsPerDisc;
}

double rms_error(const std::vector<Row>& rows, const std::int16_t* weights) {
  if (rows.empty()) return 0;
  double sum = 0;
  for (const Row& row : rows) {
    const double error = predict(row, weights) - row.label;
    sum += error * error;
  }
  return std::sqrt(sum / static_cast<double>(rows.size()));
}

constexpr int kMaxWeight = 32767;

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!parse_settings(argc, argv, &settings)) return usage();
  const auto begin = std::chrono::steady_clock::now();

  std::vector<std::vector<Sample>> stages(kStages);
  int games = 0;
  int repeated = 0;
  if (!read_samples(settings, &stages, &games, &repeated)) return 1;
  std::size_t total = 0;
  for (const std::vector<Sample>& stage : stages) total += stage.size();
  std::printf("%zu positions from %d games (every %d%s game held out), %d repeated ones left out\n",
              total, games, settings.held_out_every,
              settings.held_out_every == 2   ? "nd"
              : settings.held_out_every == 3 ? "rd"
                                             : "th",
              repeated);
  std::printf("labels: exact with %d or fewer empty squares, else searches %d plies deep\n",
              settings.exact_empties, settings.depth);
  std::printf("%5s %7s %7s %8s %9s %9s %9s %8s %8s\n", "stage", "empties", "train", "held-out",
              "rms-train", "rms-held", "rms-below", "label-s", "fit-s");
  std::fflush(stdout);

  const pattern_eval::Layout& layout = pattern_eval::Layout::get();
  const int per_stage = layout.weights_per_stage();
  Tables tables;
  for (int t = 0; t < settings.threads; ++t) {
    tables.push_back(std::make_unique<search::TranspositionTable>());
  }
  pattern_eval::Weights weights;
  weights.values.assign(static_cast<std::size_t>(kStages) * per_stage, 0);
  for (int stage = 0; stage < kStages; ++stage) {
    std::int16_t* current = weights.values.data() + static_cast<std::size_t>(stage) * per_stage;
    if (stage > 0) std::copy(current - per_stage, current, current);

    const auto label_begin = std::chrono::steady_clock::now();
    label(&stages[stage], settings, tables);
    const double label_seconds = seconds_since(label_begin);

    const auto fit_begin = std::chrono::steady_clock::now();
    std::vector<Row> train;
    std::vector<Row> held;
    for (const Sample& sample : stages[stage]) {
      (sample.held_out ? held : train)
          .push_back({pattern_eval::features(sample.player, sample.opponent).counts, sample.label});
    }
    const double below = rms_error(held, current);
    // The fit explains what the stage below leaves unexplained.
    std::vector<Row> residuals = train;
    for (Row& row : residuals) row.label -= predict(row, current);
    const std::vector<double> change = fit_change(residuals, per_stage, settings.ridge);
    for (int k = 0; k < per_stage; ++k) {
      const long value = current[k] + std::lround(change[k] * kUnitsPerDisc);
      current[k] = static_cast<std::int16_t>(std::clamp<long>(value, -kMaxWeight, kMaxWeight));
    }
    pattern_eval::use_weights(weights);

    const int low = stage * kStageWidth + 1;
    std::printf("%5d %3d-%-3d %7zu %8zu %9.2f %9.2f %9.2f %8.1f %8.1f\n", stage,
                stage == 0 ? 0 : low,
                stage == kStages - 1 ? kSquareCount - 4 : low + kStageWidth - 1, train.size(),
                held.size(), rms_error(train, current), rms_error(held, current), below,
                label_seconds, seconds_since(fit_begin));
    std::fflush(stdout);
  }

  const std::string bytes = pattern_eval::encode_weights(weights);
  std::ofstream out(settings.out, std::ios::binary);
  if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) ||
      !out.flush()) {
    std::fprintf(stderr, "vesk-train: cannot write %s\n", settings.out.c_str());
    return 1;
  }
  std::printf("wrote %s (%zu bytes) in %.0f s\n", settings.out.c_str(), bytes.size(),
              seconds_since(begin));
  return 0;
}
