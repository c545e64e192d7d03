#include "record.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>

#include "file_reader.h"
#include "ggf.h"
#include "printable.h"

namespace {

constexpr const char* kGameName = "Othello";
constexpr const char* kPlace = "vesk-match";
constexpr mode_t kRecordMode = 0644;
// What may stand around a record on its line.
constexpr const char* kLineBlanks = " \t\r";
// A forfeited game scores as the largest possible win for the other side.
constexpr int kForfeitDifference = kSquareCount;

GgfResult result_of(const GameRecord& record) {
  if (record.adjudicated) return {record.difference, GgfResult::Ending::kScored};
  if (record.forfeit_side < 0) return {record.difference, GgfResult::Ending::kOnTheBoard};
  return {record.forfeit_side == kBlackSide ? -kForfeitDifference : kForfeitDifference,
          record.time_loss ? GgfResult::Ending::kOnTime : GgfResult::Ending::kResigned};
}

// The properties the runner adds to a game, read into *record; false with a message.
bool read_properties(const GgfGame& game, GameRecord* record, std::string* error) {
  bool has_result = false;
  // A property given twice would leave the record to whichever came last: a game forfeited and
  // adjudicated at once, which no run writes.
  std::set<std::string> seen;
  for (const auto& [id, value] : game.properties) {
    if (!seen.insert(id).second) {
      *error = id + " given twice";
      return false;
    }
    if (id == "GN") {
      char* end = nullptr;
      record->number = std::strtol(value.c_str(), &end, 10);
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
      if (result.ending == GgfResult::Ending::kOnTheBoard ||
          result.ending == GgfResult::Ending::kScored) {
        record->difference = result.difference;
        record->adjudicated = result.ending == GgfResult::Ending::kScored;
      } else {
        // A forfeit has no disc difference; the result gives the loser.
        record->forfeit_side = result.difference > 0 ? kWhiteSide : kBlackSide;
        record->time_loss = result.ending == GgfResult::Ending::kOnTime;
      }
    } else if (id == "TL") {
      double seconds = 0;
      if (!parse_seconds(value, &seconds)) {
        *error = "bad time of the move that lost on time '" + value + "'";
        return false;
      }
      record->time_loss_ms = move_time_ms(move_time_of_seconds(seconds));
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

// Why an adjudicated game's result cannot be perfect play's from where its moves end, or nothing:
// the game must still be going on, and with the empty squares going to the winner the discs of
// the end add up to the board, so the difference is even.
std::string adjudication_problem(const Othello& position, int difference) {
  if (position.game_over) return "an adjudicated game whose moves end the game";
  if (difference % 2 != 0) return "an adjudicated result that no end of the game gives";
  return "";
}

// A lock of `type` over the whole file, however long it grows.
struct flock whole_file_lock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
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
  if (record.time_loss && record.time_loss_ms != kNoMoveTime) {
    game.properties.emplace_back("TL", move_time_text(record.time_loss_ms));
  }
  if (record.forfeit_side >= 0 || record.adjudicated) {
    game.properties.emplace_back("C", record.reason);
  }
  game.start = record.start;
  for (std::size_t k = 0; k < record.moves.size(); ++k) {
    // Every pass is written, so the sides alternate from the start's side to move.
    GgfMove move{record.moves[k], static_cast<int>((k + record.start.ply_count) % 2), {}, {}};
    if (k < record.move_ms.size() && record.move_ms[k] != kNoMoveTime) {
      move.seconds = seconds_of_ms(record.move_ms[k]);
    }
    if (k < record.move_evals.size()) move.eval = record.move_evals[k];
    game.moves.push_back(move);
  }
  return write_ggf_game(game);
}

bool parse_ggf(const std::string& line, GameRecord* record, std::string* error) {
  *record = GameRecord{};
  GgfGame game;
  if (!read_ggf_game(line, &game, error)) return false;
  record->start = game.start;
  for (const GgfMove& move : game.moves) {
    record->moves.push_back(move.move);
    record->move_ms.push_back(move.seconds ? move_time_ms(move_time_of_seconds(*move.seconds))
                                           : kNoMoveTime);
    record->move_evals.push_back(move.eval);
  }
  record->time_controls[kBlackSide] = game.time_controls[kBlackSide];
  record->time_controls[kWhiteSide] = game.time_controls[kWhiteSide];
  if (!read_properties(game, record, error)) return false;
  if (record->adjudicated) {
    *error = adjudication_problem(game.end, record->difference);
    return error->empty();
  }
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
  // A record not begun yet holds no games; anything else is read by the one bounded reader, so
  // a directory or a device is refused by name.
  std::string text;
  std::error_code missing;
  if (std::filesystem::exists(path, missing) &&
      !io::read_file(path, kMostRecordBytes, "a record", &text, error)) {
    return false;
  }
  return read_records_text(text, path, records, complete_bytes, warning, error);
}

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
      *warning = printable(path) + ":" + std::to_string(number) +
                 ": the last line is cut short (the run stopped while writing it); dropped";
      return true;
    }
    at = end + 1;
    // Lines are read as an openings file's are: blanks around a record (spaces, tabs, the
    // carriage return of a file from another system) are no part of it, and a blank line holds
    // no game.
    const std::size_t first = line.find_first_not_of(kLineBlanks);
    if (first == std::string::npos) {
      *complete_bytes = static_cast<long>(at);
      continue;
    }
    GameRecord record;
    std::string problem;
    if (!parse_ggf(line.substr(first, line.find_last_not_of(kLineBlanks) + 1 - first), &record,
                   &problem)) {
      *error = printable(path) + ":" + std::to_string(number) + ": " + problem;
      return false;
    }
    records->push_back(std::move(record));
    *complete_bytes = static_cast<long>(at);
  }
  return true;
}

RecordWriter::~RecordWriter() {
  if (fd_ >= 0) close(fd_);
}

bool RecordWriter::open(const std::string& path, std::string* warning, std::string* error) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kRecordMode);
  if (fd_ < 0) {
    *error = "cannot write '" + printable(path) + "': " + std::strerror(errno);
    return false;
  }
  // A lock of the open file itself: it is not lost when another descriptor of the file closes,
  // and network file systems pass it on to their server.
  struct flock lock = whole_file_lock(F_WRLCK);
  if (fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
  if (errno == EAGAIN || errno == EACCES) {
    *error = path +
             " is in use: another run is writing it (a second terminal, or a task started "
             "twice); a record takes one run at a time";
    return false;
  }
  *warning = "warning: cannot lock " + printable(path) + " (" + std::strerror(errno) +
             "): nothing stops another run from writing it at the same time";
  return true;
}

bool RecordWriter::keep(long keep_bytes, std::string* error) {
  if (ftruncate(fd_, keep_bytes) == 0) return true;
  *error = "cannot write '" + printable(path_) + "': " + std::strerror(errno);
  return false;
}

bool record_in_use(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = whole_file_lock(F_WRLCK);
  const bool held = fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  close(fd);
  return held;
}

bool RecordWriter::write(const GameRecord& record, long* ticket, std::string* reason) {
  const std::string line = format_ggf(record) + "\n";
  const std::lock_guard<std::mutex> lock(write_mutex_);
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t wrote = ::write(fd_, line.data() + done, line.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      // A write that took nothing without an error is a full device too.
      *reason = std::strerror(wrote < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  *ticket = ++written_;
  return true;
}

bool RecordWriter::sync(long ticket, std::string* reason) {
  const std::lock_guard<std::mutex> lock(sync_mutex_);
  // A sync that began after this line was written has covered it already.
  if (sync_failure_ == 0 && synced_ >= ticket) return true;
  if (sync_failure_ == 0) {
    long covered = 0;
    {
      const std::lock_guard<std::mutex> written(write_mutex_);
      covered = written_;
    }
    if (fdatasync(fd_) == 0) {
      synced_ = covered;
      return true;
    }
    sync_failure_ = errno;
  }
  *reason = std::strerror(sync_failure_);
  return false;
}

std::string utc_time(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}
