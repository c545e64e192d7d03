/*
 * Turns a game record into one line of GGF text and back, and keeps a file of such lines that only
 * grows at its end. format_ggf and parse_ggf are the two directions, and parse_ggf takes a game
 * played to its end only when its moves give the stated result. Reading a file also yields the
 * length of its complete lines, which RecordWriter::open can take as keep_bytes to cut off a torn
 * tail. Writing and syncing are separate steps joined by a ticket: write numbers each line, and
 * sync returns true once that line is on disk.
 */
#include "record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

#include "ggf.h"

namespace {

constexpr const char* kGameName = "Othello";
constexpr const char* kPlace = "vesk-match";
constexpr mode_t kRecordMode = 0644;
// A forfeited game scores as the largest possible win for the other side.
constexpr int kForfeitDifference = kSquareCount;

// The difference is counted from Black's side, so a forfeit by Black gives minus
// kForfeitDifference and one by White gives plus. read_properties undoes this by the sign alone. A
// forfeit that is not a time loss is written as a resignation, and its actual reason goes into the
// C property.
GgfResult result_of(const GameRecord& record) {
  if (record.forfeit_side < 0) return {record.difference, GgfResult::Ending::kOnTheBoard};
  return {record.forfeit_side == kBlackSide ? -kForfeitDifference : kForfeitDifference,
          record.time_loss ? GgfResult::Ending::kOnTime : GgfResult::Ending::kResigned};
}

// The properties the runner adds to a game, read into *record; false with a message.
bool read_properties(const GgfGame& game, GameRecord* record, std::string* error) {
  // Kept apart from the difference because 0 is a valid result, a draw, and cannot stand for a
  // missing one.
  bool has_result = false;
  for (const auto& [id, value] : game.properties) {
    if (id == "GN") {
      char* end = nullptr;
      record->number = std::strtol(value.c_str(), &end, 10);
      // strtol stops at the first character it cannot use, so "12x" fails on the 'x', while an
      // empty value gives 0 and fails the range test.
      if (*end != '\0' || record->number < 1) {
        *error = "bad game number '" + value + "'";
        return false;
      }
    } else if (id == "RE") {
      GgfResult result;
      if (!parse_ggf_result(value, &result)) {
        *error = "bad result '" + value + "'";
        return false;
      }
      has_result = true;
      if (result.ending == GgfResult::Ending::kOnTheBoard) {
        record->difference = result.difference;
      } else {
        // A forfeit has no disc difference; the result gives the loser.
        record->forfeit_side = result.difference > 0 ? kWhiteSide : kBlackSide;
        record->time_loss = result.ending == GgfResult::Ending::kOnTime;
      }
    } else if (id == "MK") {
      record->match_key = value;
    } else if (id == "DT") {
      record->date = value;
    } else if (id == "PB") {
      record->black_name = value;
    } else if (id == "PW") {
      record->white_name = value;
    } else if (id == "C") {
      record->reason = value;
    }
  }
  // An accepted GN is at least 1, so 0 can only mean that none was read.
  if (record->number == 0) {
    *error = "no game number (GN)";
    return false;
  }
  if (!has_result) {
    *error = "no result (RE)";
    return false;
  }
  return true;
}

}  // namespace

std::string format_ggf(const GameRecord& record) {
  GgfGame game;
  game.properties = {{"GM", kGameName},         {"PC", kPlace},
                     {"DT", record.date},       {"PB", record.black_name},
                     {"PW", record.white_name}, {"RE", ggf_result_text(result_of(record))}};
  for (GgfProperty& clock : ggf_clock_properties(record.time_controls)) {
    game.properties.push_back(std::move(clock));
  }
  game.properties.emplace_back("TY", std::to_string(kBoardSide));
  game.properties.emplace_back("GN", std::to_string(record.number));
  game.properties.emplace_back("MK", record.match_key);
  if (record.forfeit_side >= 0) game.properties.emplace_back("C", record.reason);
  for (std::size_t k = 0; k < record.moves.size(); ++k) {
    // The side comes from the index's parity, so a pass must have its own entry in the list or
    // every later move would go to the wrong colour.
    GgfMove move{record.moves[k], static_cast<int>(k % 2), {}, {}};
    // The list of times may be shorter than the moves; a move without a time is written without
    // one.
    if (k < record.move_ms.size() && record.move_ms[k] != kNoMoveTime) {
      move.seconds = seconds_of_ms(record.move_ms[k]);
    }
    game.moves.push_back(move);
  }
  return write_ggf_game(game);
}

bool parse_ggf(const std::string& line, GameRecord* record, std::string* error) {
  *record = GameRecord{};
  GgfGame game;
  if (!read_ggf_game(line, &game, error)) return false;
  // format_ggf sets no start position, so a game from another board or side to move could not be
  // written back as it was.
  if (game.start.black != kStartBlack || game.start.white != kStartWhite ||
      game.start.ply_count != kBlackSide) {
    *error = "the game does not start from the start position";
    return false;
  }
  // Both lists grow together, so move_ms[k] belongs to moves[k] even when no time was given.
  for (const GgfMove& move : game.moves) {
    record->moves.push_back(move.move);
    record->move_ms.push_back(move.seconds ? move_time_ms(move_time_of_seconds(*move.seconds))
                                           : kNoMoveTime);
  }
  record->time_controls[kBlackSide] = game.time_controls[kBlackSide];
  record->time_controls[kWhiteSide] = game.time_controls[kWhiteSide];
  if (!read_properties(game, record, error)) return false;
  // A game played to the end must say what its moves gave.
  if (record->forfeit_side < 0 &&
      (!game.end.game_over || record->difference != final_disc_difference(game.end))) {
    *error = "the result does not match the moves";
    return false;
  }
  return true;
}

bool read_records(const std::string& path, std::vector<GameRecord>* records, long* complete_bytes,
                  std::string* warning, std::string* error) {
  // Binary mode keeps offsets in the text equal to offsets in the file, which complete_bytes
  // relies on.
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return read_records_text(buffer.str(), path, records, complete_bytes, warning, error);
}

// Two lines of 100 bytes with their line feeds and a tail of 30 bytes give two records,
// complete_bytes 200, a warning and true. A complete line that does not parse is an error instead,
// wherever it stands.
bool read_records_text(const std::string& text, const std::string& path,
                       std::vector<GameRecord>* records, long* complete_bytes, std::string* warning,
                       std::string* error) {
  records->clear();
  warning->clear();
  *complete_bytes = 0;
  std::size_t at = 0;
  for (int number = 1; at < text.size(); ++number) {
    const std::size_t end = text.find('\n', at);
    const std::string line =
        text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Every record is written with its line feed in one piece: a line without one was cut short.
    if (end == std::string::npos) {
      *warning = path + ":" + std::to_string(number) +
                 ": the last line is cut short (the run stopped while writing it); dropped";
      return true;
    }
    GameRecord record;
    std::string problem;
    if (!parse_ggf(line, &record, &problem)) {
      *error = path + ":" + std::to_string(number) + ": " + problem;
      return false;
    }
    records->push_back(std::move(record));
    at = end + 1;
    *complete_bytes = static_cast<long>(at);
  }
  return true;
}

RecordWriter::~RecordWriter() {
  if (fd_ >= 0) close(fd_);
}

bool RecordWriter::open(const std::string& path, long keep_bytes, std::string* error) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kRecordMode);
  // Cutting to keep_bytes makes the next append begin on a fresh line, so the value must be the
  // end of a complete line, or 0.
  if (fd_ < 0 || ftruncate(fd_, keep_bytes) != 0) {
    *error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

bool RecordWriter::write(const GameRecord& record, long* ticket) {
  const std::string line = format_ggf(record) + "\n";
  // Held for the whole line, since a short write takes several calls and another thread's record
  // must not land between them.
  const std::lock_guard<std::mutex> lock(write_mutex_);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  *ticket = ++written_;
  return true;
}

// Threads share syncs: if tickets 5, 6 and 7 are written before the holder of 5 reads written_,
// its one fdatasync covers all three, and the other two return without another.
bool RecordWriter::sync(long ticket) {
  const std::lock_guard<std::mutex> lock(sync_mutex_);
  // A sync that began after this line was written has covered it already.
  if (synced_ >= ticket || sync_failed_) return !sync_failed_;
  long covered = 0;
  {
    // The count is read before fdatasync because a line written during it may not be covered. The
    // lock is released first so that writers need not wait for the disk.
    const std::lock_guard<std::mutex> written(write_mutex_);
    covered = written_;
  }
  if (fdatasync(fd_) != 0) {
    // A failure is permanent: a later fdatasync may succeed although the earlier data was lost, so
    // every later call reports false.
    sync_failed_ = true;
    return false;
  }
  synced_ = covered;
  return true;
}

// The formatted text must fit in 63 characters. gmtime_r fills a local struct, so threads do not
// share a result.
std::string utc_time(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}
