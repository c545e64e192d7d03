// vesk-train --out FILE [options] RECORD...: fits the weights of the pattern evaluation to the
// positions of game records (vesk-match --record) and of lists of expert games (--expert). Every
// position of every game counts once (its symmetric images are the same position), whichever record
// or shard holds it; one game in ten, chosen by its moves, is held out to measure the fit, and none
// of its positions is fitted. The result does not depend on how the games are split into records or
// ordered. The stages are fitted from the end of the game back: a position near the end is labelled
// with its exact value, any other with a search a few plies deep whose horizon lies in stages
// already fitted. Each stage is a least-squares fit by conjugate gradients, pulled toward the stage
// below so that a configuration few positions show keeps the weight it had there.
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "expert_games.h"
#include "file_reader.h"
#include "file_writer.h"
#include "notation.h"
#include "options.h"
#include "pattern_eval.h"
#include "printable.h"
#include "record.h"
#include "search.h"
#include "standard_output.h"
#include "tool_options.h"

namespace {

using pattern_eval::kStages;
using pattern_eval::kStageWidth;
using pattern_eval::kUnitsPerDisc;

constexpr const char* kProgram = "vesk-train";

struct Settings : TrainSettings {
  std::vector<std::string> records;
};

constexpr int kFitIterations = 300;
constexpr double kFitTolerance = 1e-7;

double seconds_since(std::chrono::steady_clock::time_point begin) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// ---------------------------------------------------------------------------------------------
// Positions
// ---------------------------------------------------------------------------------------------

using Key = std::pair<U64, U64>;

struct Sample {
  U64 player;
  U64 opponent;
  bool held_out;
  std::string game;    // the record and number of the game that kept it
  bool expert;         // that game is an expert game, not one of a record
  bool exact = false;  // labelled by an exact solve, not a search
  double label = 0;    // the value for the side to move, in discs
};

// The same position under every symmetry gives the same key.
Key symmetry_key(U64 player, U64 opponent) {
  Key key{player, opponent};
  for (int which = 1; which < kSymmetries; ++which) {
    key = std::min(key, {symmetric_board(player, which), symmetric_board(opponent, which)});
  }
  return key;
}

int empties(U64 player, U64 opponent) { return std::popcount(~(player | opponent)); }

// The last step of splitmix64: every bit of the result depends on every bit of `value`.
U64 mixed(U64 value) {
  value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
  value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
  return value ^ (value >> 31);
}

// FNV-1a over whole numbers, one at a time.
struct Fnv1a {
  U64 hash = 14695981039346656037ULL;
  void add(U64 value) { hash = (hash ^ value) * 1099511628211ULL; }
};

// A number that a game's moves give under each symmetry alike (FNV-1a on its least image, mixed),
// so that whether a game is held out depends on the game alone, not on its record or its place.
U64 game_hash(const MoveList& moves) {
  U64 least = ~U64{0};
  for (int which = 0; which < kSymmetries; ++which) {
    Fnv1a image;
    for (const int move : moves) {
      image.add(static_cast<U64>(move == kPass ? kSquareCount : symmetric_square(move, which)));
    }
    least = std::min(least, image.hash);
  }
  return mixed(least);
}

struct Game {
  std::string name;  // record:number, or for an expert game list:line
  Othello start;
  MoveList moves;
  bool held_out;
  bool expert;
};

struct Collection {
  std::vector<std::vector<Sample>> stages = std::vector<std::vector<Sample>>(kStages);
  int games = 0;
  int held_out_games = 0;
  long repeated = 0;
};

// The games of one record file; a file without a single game is an error, not nothing to learn.
bool read_record_file(const std::string& path, std::vector<GameRecord>* records,
                      std::string* error) {
  std::string text;
  if (!io::read_file(path, kMostRecordBytes, "a record", &text, error)) return false;
  long complete_bytes = 0;
  std::string warning;
  if (!read_records_text(text, path, records, &complete_bytes, &warning, error)) return false;
  if (!warning.empty()) std::fprintf(stderr, "vesk-train: %s\n", warning.c_str());
  if (records->empty()) {
    *error = io::shown_path(path) + ": no game in it";
    return false;
  }
  return true;
}

// No list of expert games is longer: the archive of every tournament game is a small part of it.
constexpr std::size_t kMostExpertListBytes = std::size_t{1} << 30;

bool held_out(const Settings& settings, const MoveList& moves) {
  return game_hash(moves) % settings.held_out_every == 0;
}

// Every game of the records and the expert game lists, held out or not. The recorded results are
// not used: every position gets its label from a search.
bool read_games(const Settings& settings, std::vector<Game>* games) {
  for (const std::string& path : settings.expert) {
    std::string text;
    std::string error;
    std::vector<ExpertGame> expert;
    if (!io::read_file(path, kMostExpertListBytes, "an expert game list", &text, &error) ||
        !read_expert_games(text, path, &expert, &error)) {
      std::fprintf(stderr, "vesk-train: %s\n", error.c_str());
      return false;
    }
    if (expert.empty()) {
      std::fprintf(stderr, "vesk-train: %s: no game in it\n", io::shown_path(path).c_str());
      return false;
    }
    for (ExpertGame& game : expert) {
      const bool held = held_out(settings, game.moves);
      games->push_back({path + ":" + std::to_string(game.line), kStartPosition,
                        std::move(game.moves), held, true});
    }
  }
  for (const std::string& path : settings.records) {
    std::vector<GameRecord> records;
    std::string error;
    if (!read_record_file(path, &records, &error)) {
      std::fprintf(stderr, "vesk-train: %s\n", error.c_str());
      return false;
    }
    for (GameRecord& record : records) {
      const bool held = held_out(settings, record.moves);
      games->push_back({path + ":" + std::to_string(record.number), record.start,
                        std::move(record.moves), held, false});
    }
  }
  return true;
}

// Every position of the games where the side to move has a square, once, by stage and in the
// order of their keys. The training games come first, so a position that any of them reaches is
// fitted, and the held-out set keeps only positions that no training game shows.
bool read_samples(const Settings& settings, Collection* collection) {
  std::vector<Game> games;
  if (!read_games(settings, &games)) return false;
  collection->games = static_cast<int>(games.size());
  std::map<Key, Sample> kept;
  for (const bool held_out : {false, true}) {
    for (const Game& game : games) {
      if (game.held_out != held_out) continue;
      collection->held_out_games += held_out ? 1 : 0;
      Othello position = game.start;
      for (const int move : game.moves) {
        if (!must_pass(position) && !position.game_over) {
          const U64 player = player_discs(position);
          const U64 opponent = opponent_discs(position);
          if (!kept.try_emplace(symmetry_key(player, opponent), player, opponent, held_out,
                                game.name, game.expert)
                   .second) {
            ++collection->repeated;
          }
        }
        play(&position, move);
      }
    }
  }
  for (auto& [key, sample] : kept) {
    collection->stages[pattern_eval::stage_of(empties(sample.player, sample.opponent))].push_back(
        std::move(sample));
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

// Labels samples `from` to `to` (not included) on one thread per table; the label of a position
// depends on the position and the weights in use alone.
void label(std::vector<Sample>* samples, std::size_t from, std::size_t to, const Settings& settings,
           const Tables& tables) {
  std::vector<std::thread> workers;
  for (int t = 0; t < settings.threads; ++t) {
    workers.emplace_back([&, t] {
      search::TranspositionTable* table = tables[t].get();
      search::Limits limits;
      limits.depth = settings.depth;
      for (std::size_t k = from + t; k < to; k += settings.threads) {
        Sample& sample = (*samples)[k];
        const Othello position = position_of(sample.player, sample.opponent);
        sample.exact = empties(sample.player, sample.opponent) <= settings.exact_empties;
        if (sample.exact) {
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
// Checkpoints
// ---------------------------------------------------------------------------------------------

// A stage's labels on disk, written as they are made, so that a run stopped while labelling (the
// slow part of a large run) takes up again where it stopped and fits the same weights. A file
// serves only the same positions labelled by the same settings with the same weights of the
// stages below, on which a stage's searched labels depend. Labels made by a build whose search
// differs are not told apart.
std::string checkpoint_path(const Settings& settings, int stage) {
  return settings.checkpoint + "/stage-" + std::to_string(stage) + ".labels";
}

// What a stage's labels depend on besides its positions.
U64 labelling_fingerprint(const Settings& settings, const std::int16_t* below, std::size_t count) {
  Fnv1a fingerprint;
  fingerprint.add(static_cast<U64>(settings.exact_empties));
  fingerprint.add(static_cast<U64>(settings.depth));
  for (std::size_t k = 0; k < count; ++k) fingerprint.add(static_cast<std::uint16_t>(below[k]));
  return mixed(fingerprint.hash);
}

// Positions labelled between two writes to the checkpoint: what a stop can cost at most.
constexpr std::size_t kCheckpointBlock = 1024;

std::string checkpoint_header(U64 fingerprint, std::size_t count) {
  char header[96];
  std::snprintf(header, sizeof header, "vesk-train stage labels %016llx %zu\n",
                static_cast<unsigned long long>(fingerprint), count);
  return header;
}

std::string checkpoint_line(const Sample& sample) {
  char line[96];
  std::snprintf(line, sizeof line, "%016llx %016llx %s %.17g\n",
                static_cast<unsigned long long>(sample.player),
                static_cast<unsigned long long>(sample.opponent),
                sample.exact ? "exact" : "searched", sample.label);
  return line;
}

// The labels that the checkpoint at `path` holds for the first of `samples`, in order: how many.
// A file of other positions or settings holds none; a line cut short ends what it holds.
std::size_t read_checkpoint(const std::string& path, const std::string& header,
                            std::vector<Sample>* samples) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line) || line + "\n" != header) return 0;
  std::size_t count = 0;
  while (count < samples->size() && std::getline(in, line) && !in.eof()) {
    Sample& sample = (*samples)[count];
    unsigned long long player = 0;
    unsigned long long opponent = 0;
    char kind[16];
    double label = 0;
    if (std::sscanf(line.c_str(), "%llx %llx %15s %lf", &player, &opponent, kind, &label) != 4 ||
        player != sample.player || opponent != sample.opponent) {
      break;
    }
    sample.exact = std::strcmp(kind, "exact") == 0;
    sample.label = label;
    ++count;
  }
  return count;
}

// Labels a stage through its checkpoint file: the labels it holds are read, the others made and
// added a block at a time. The file is first rewritten with what it holds, under another name and
// then renamed, so that a stop never leaves a line cut short before new ones. Returns how many
// labels were read, or -1 when the file cannot be written.
long label_through_checkpoint(std::vector<Sample>* samples, const std::string& path,
                              U64 fingerprint, const Settings& settings, const Tables& tables) {
  const std::string header = checkpoint_header(fingerprint, samples->size());
  const std::size_t read = read_checkpoint(path, header, samples);
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "w");
  if (file == nullptr) return -1;
  std::fputs(header.c_str(), file);
  for (std::size_t k = 0; k < read; ++k) std::fputs(checkpoint_line((*samples)[k]).c_str(), file);
  std::error_code error;
  if (std::fflush(file) == 0) std::filesystem::rename(part, path, error);
  if (std::ferror(file) != 0 || error) {
    std::fclose(file);
    return -1;
  }
  for (std::size_t from = read; from < samples->size(); from += kCheckpointBlock) {
    const std::size_t to = std::min(from + kCheckpointBlock, samples->size());
    label(samples, from, to, settings, tables);
    for (std::size_t k = from; k < to; ++k) {
      std::fputs(checkpoint_line((*samples)[k]).c_str(), file);
    }
    if (std::fflush(file) != 0) {
      std::fclose(file);
      return -1;
    }
  }
  return std::fclose(file) == 0 ? static_cast<long>(read) : -1;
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

// Sums of errors in discs, for the mean absolute and the root-mean-square error.
struct Errors {
  double absolute = 0;
  double squared = 0;
  std::size_t count = 0;

  void add(const Errors& other) {
    absolute += other.absolute;
    squared += other.squared;
    count += other.count;
  }
  double mae() const { return count == 0 ? 0 : absolute / static_cast<double>(count); }
  double rms() const { return count == 0 ? 0 : std::sqrt(squared / static_cast<double>(count)); }
};

Errors errors_of(const std::vector<Row>& rows, const std::int16_t* weights) {
  Errors errors;
  for (const Row& row : rows) {
    const double error = predict(row, weights) - row.label;
    errors.absolute += std::abs(error);
    errors.squared += error * error;
  }
  errors.count = rows.size();
  return errors;
}

constexpr int kMaxWeight = 32767;

// A table cell: the error, or a dash where there is nothing to measure.
std::string cell(const Errors& errors, double value) {
  char text[16];
  if (errors.count == 0) return "-";
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

void print_errors(const char* what, const Errors& errors) {
  std::printf("  %-22s %9zu positions, MAE %5s, RMS %5s discs\n", what, errors.count,
              cell(errors, errors.mae()).c_str(), cell(errors, errors.rms()).c_str());
}

// The empty squares of a stage's positions, for the report.
int lowest_empties(int stage) { return stage == 0 ? 0 : stage * kStageWidth + 1; }
int highest_empties(int stage) {
  return stage == kStages - 1 ? kSquareCount - 4 : (stage + 1) * kStageWidth;
}

// Where a position comes from: the held-out errors are reported for each apart, since strong
// players' positions and those of engine games are not alike to value.
enum Source { kRecords, kExpert, kSources };
constexpr const char* kSourceNames[kSources] = {"records", "expert"};

// A stage's held-out errors from one source, of the new weights and of the --compare ones.
struct HeldOut {
  Errors fresh;
  Errors older;
};

// The held-out errors of each stage by source, then over all stages.
void print_by_source(const std::vector<std::array<HeldOut, kSources>>& stages, bool compared) {
  std::printf("held out by source (mean absolute errors; 'old': the --compare weights):\n");
  std::printf("%5s %7s", "stage", "empties");
  for (const char* name : kSourceNames) {
    std::printf(" %8s %7s %7s", name, "mae", "mae-old");
  }
  std::printf("\n");
  std::array<HeldOut, kSources> all{};
  for (int stage = 0; stage < kStages; ++stage) {
    std::printf("%5d %3d-%-3d", stage, lowest_empties(stage), highest_empties(stage));
    for (int source = 0; source < kSources; ++source) {
      const HeldOut& held = stages[stage][source];
      std::printf(" %8zu %7s %7s", held.fresh.count, cell(held.fresh, held.fresh.mae()).c_str(),
                  compared ? cell(held.older, held.older.mae()).c_str() : "-");
      all[source].fresh.add(held.fresh);
      all[source].older.add(held.older);
    }
    std::printf("\n");
  }
  for (int source = 0; source < kSources; ++source) {
    const std::string name = std::string("held out, ") + kSourceNames[source];
    print_errors(name.c_str(), all[source].fresh);
    if (compared) print_errors((name + ", old").c_str(), all[source].older);
  }
}

// One line per position: its record and game, empty squares, the discs of the side to move and of
// the other side (hexadecimal, square a1 the lowest bit), the kind of label, the label in discs,
// and the set.
bool write_labels(const std::string& path, const std::vector<std::vector<Sample>>& stages,
                  std::string* error) {
  io::FileWriter file;
  if (!file.open(path, error)) return false;
  char line[160];
  for (const std::vector<Sample>& stage : stages) {
    for (const Sample& sample : stage) {
      std::snprintf(
          line, sizeof line, "%d %016llx %016llx %s %g %s\n",
          empties(sample.player, sample.opponent), static_cast<unsigned long long>(sample.player),
          static_cast<unsigned long long>(sample.opponent), sample.exact ? "exact" : "searched",
          sample.label, sample.held_out ? "held-out" : "train");
      file.write(sample.game + " " + line);
    }
  }
  return file.commit(error);
}

// The weights fitted so far, stage after stage, and what their fits measured.
struct Training {
  pattern_eval::Weights weights;
  Errors train;
  Errors held;
  Errors older;
  std::vector<std::array<HeldOut, kSources>> by_source =
      std::vector<std::array<HeldOut, kSources>>(kStages);
  long exact_labels = 0;
  long checkpointed_labels = 0;
};

// The files of the run: an output must be none of the inputs, nor the other output.
std::vector<io::NamedFile> run_files(const Settings& settings) {
  std::vector<io::NamedFile> files;
  for (const std::string& record : settings.records) files.push_back({"the record", record});
  for (const std::string& list : settings.expert) files.push_back({"--expert", list});
  files.push_back({"--compare", settings.compare});
  files.push_back({"--out", settings.out, true});
  files.push_back({"--labels", settings.labels, true});
  return files;
}

// Whether the outputs can be written; false with a message.
bool outputs_writable(const Settings& settings, std::string* error) {
  return io::check_writable(settings.out, error) &&
         (settings.labels.empty() || io::check_writable(settings.labels, error));
}

// The weights of --compare, and the folder of --checkpoint made; false with a message.
bool read_compare_and_checkpoint(const Settings& settings, pattern_eval::Weights* older,
                                 std::string* error) {
  if (!settings.compare.empty() &&
      !pattern_eval::read_weights_file(settings.compare, older, error)) {
    *error = "--compare " + *error;
    return false;
  }
  if (settings.checkpoint.empty()) return true;
  std::error_code made;
  std::filesystem::create_directories(settings.checkpoint, made);
  if (!made && std::filesystem::is_directory(settings.checkpoint)) return true;
  *error =
      "--checkpoint " + io::shown_path(settings.checkpoint) + ": not a folder it can make or use";
  return false;
}

// Prints what the run holds and the head of the stages' table; the number of positions.
std::size_t print_plan(const Collection& collection, const Settings& settings) {
  std::size_t total = 0;
  for (const std::vector<Sample>& stage : collection.stages) total += stage.size();
  std::printf(
      "%zu positions from %d games (%d held out, 1 in %d chosen by their moves), %ld "
      "repeated ones left out\n",
      total, collection.games, collection.held_out_games, settings.held_out_every,
      collection.repeated);
  std::printf("labels: exact with %d or fewer empty squares, else searches %d plies deep\n",
              settings.exact_empties, settings.depth);
  std::printf(
      "errors in discs: mean absolute (mae) and root-mean-square (rms); 'old': %s on the "
      "held-out positions\n",
      settings.compare.empty() ? "no --compare" : printable(settings.compare).c_str());
  std::printf("%5s %7s %7s %8s %7s %8s %6s %6s %6s %6s %7s %7s %7s %6s\n", "stage", "empties",
              "train", "held-out", "exact", "searched", "mae-tr", "rms-tr", "mae-ho", "rms-ho",
              "mae-old", "rms-old", "label-s", "fit-s");
  std::fflush(stdout);
  return total;
}

// Labels the positions of `stage` (through its checkpoint when there is one), fits its weights on
// those of the stage below, and prints the stage's line. False with a message when a checkpoint
// cannot be written.
bool fit_stage(int stage, const Settings& settings, const pattern_eval::Weights& older,
               const Tables& tables, Collection* collection, Training* training,
               std::string* error) {
  const int per_stage = pattern_eval::Layout::get().weights_per_stage();
  std::int16_t* current =
      training->weights.values.data() + static_cast<std::size_t>(stage) * per_stage;
  if (stage > 0) std::copy(current - per_stage, current, current);

  const auto label_begin = std::chrono::steady_clock::now();
  if (settings.checkpoint.empty()) {
    label(&collection->stages[stage], 0, collection->stages[stage].size(), settings, tables);
  } else {
    const U64 fingerprint = labelling_fingerprint(settings, training->weights.values.data(),
                                                  static_cast<std::size_t>(stage) * per_stage);
    const long read =
        label_through_checkpoint(&collection->stages[stage], checkpoint_path(settings, stage),
                                 fingerprint, settings, tables);
    if (read < 0) {
      *error = "cannot write " + io::shown_path(checkpoint_path(settings, stage));
      return false;
    }
    training->checkpointed_labels += read;
  }
  const double label_seconds = seconds_since(label_begin);

  const auto fit_begin = std::chrono::steady_clock::now();
  std::vector<Row> train;
  std::array<std::vector<Row>, kSources> held;
  long exact = 0;
  for (const Sample& sample : collection->stages[stage]) {
    exact += sample.exact ? 1 : 0;
    (sample.held_out ? held[sample.expert ? kExpert : kRecords] : train)
        .push_back({pattern_eval::features(sample.player, sample.opponent).counts, sample.label});
  }
  training->exact_labels += exact;
  // The fit explains what the stage below leaves unexplained.
  std::vector<Row> residuals = train;
  for (Row& row : residuals) row.label -= predict(row, current);
  const std::vector<double> change = fit_change(residuals, per_stage, settings.ridge);
  for (int k = 0; k < per_stage; ++k) {
    const long value = current[k] + std::lround(change[k] * kUnitsPerDisc);
    current[k] = static_cast<std::int16_t>(std::clamp<long>(value, -kMaxWeight, kMaxWeight));
  }
  pattern_eval::use_weights(training->weights);

  const Errors on_train = errors_of(train, current);
  Errors on_held;
  Errors on_older;
  for (int source = 0; source < kSources; ++source) {
    training->by_source[stage][source].fresh = errors_of(held[source], current);
    on_held.add(training->by_source[stage][source].fresh);
    if (!settings.compare.empty()) {
      training->by_source[stage][source].older = errors_of(
          held[source], older.values.data() + static_cast<std::size_t>(stage) * per_stage);
      on_older.add(training->by_source[stage][source].older);
    }
  }
  training->train.add(on_train);
  training->held.add(on_held);
  training->older.add(on_older);
  std::printf("%5d %3d-%-3d %7zu %8zu %7ld %8ld %6s %6s %6s %6s %7s %7s %7.1f %6.1f\n", stage,
              lowest_empties(stage), highest_empties(stage), train.size(), on_held.count, exact,
              static_cast<long>(collection->stages[stage].size()) - exact,
              cell(on_train, on_train.mae()).c_str(), cell(on_train, on_train.rms()).c_str(),
              cell(on_held, on_held.mae()).c_str(), cell(on_held, on_held.rms()).c_str(),
              cell(on_older, on_older.mae()).c_str(), cell(on_older, on_older.rms()).c_str(),
              label_seconds, seconds_since(fit_begin));
  std::fflush(stdout);
  return true;
}

// The lines after the stages': the labels, and the errors over every stage.
void print_totals(const Training& training, std::size_t total, const Settings& settings) {
  std::printf("labels: %ld exact, %ld searched\n", training.exact_labels,
              static_cast<long>(total) - training.exact_labels);
  if (!settings.checkpoint.empty()) {
    std::printf("labels of %ld of %zu positions read from %s\n", training.checkpointed_labels,
                total, printable(settings.checkpoint).c_str());
  }
  std::printf("all stages:\n");
  print_errors("training", training.train);
  print_errors("held out", training.held);
  if (!settings.compare.empty()) print_errors("held out, old weights", training.older);
  if (!settings.expert.empty()) print_by_source(training.by_source, !settings.compare.empty());
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (const int status =
          io::read_command_line(train_program(&settings), argc, argv, &settings.records);
      status != io::kRun) {
    return status;
  }
  if (settings.out.empty()) return io::usage_error(kProgram, "needs --out FILE");
  // Whatever would stop the run at its end stops it before hours of labelling: an output that
  // is an input (a mistake on the command line), or that cannot be written.
  if (std::string problem; !io::check_distinct_files(run_files(settings), &problem)) {
    return io::usage_error(kProgram, problem);
  }
  if (std::string problem; !outputs_writable(settings, &problem)) {
    return io::run_failure(kProgram, problem);
  }
  const auto begin = std::chrono::steady_clock::now();

  pattern_eval::Weights older;
  if (std::string error; !read_compare_and_checkpoint(settings, &older, &error)) {
    return io::run_failure(kProgram, error);
  }
  Collection collection;
  if (!read_samples(settings, &collection)) return io::kExitFailure;
  const std::size_t total = print_plan(collection, settings);
  Tables tables;
  for (int t = 0; t < settings.threads; ++t) {
    tables.push_back(std::make_unique<search::TranspositionTable>());
  }
  Training training;
  training.weights.values.assign(
      static_cast<std::size_t>(kStages) * pattern_eval::Layout::get().weights_per_stage(), 0);
  for (int stage = 0; stage < kStages; ++stage) {
    if (std::string error;
        !fit_stage(stage, settings, older, tables, &collection, &training, &error)) {
      return io::run_failure(kProgram, error);
    }
  }
  print_totals(training, total, settings);

  std::string error;
  if (!settings.labels.empty() && !write_labels(settings.labels, collection.stages, &error)) {
    return io::run_failure(kProgram, error);
  }
  const std::string bytes = pattern_eval::encode_weights(training.weights);
  if (!io::write_file(settings.out, bytes, &error)) return io::run_failure(kProgram, error);
  std::printf("wrote %s (%zu bytes) in %.0f s\n", printable(settings.out).c_str(), bytes.size(),
              seconds_since(begin));
  return io::finish_standard_output(kProgram, 0);
}
