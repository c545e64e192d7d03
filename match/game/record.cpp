#include "record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "notation.h"

namespace {

constexpr const char* kRecordStart = "(;";
constexpr const char* kRecordEnd = ";)";
constexpr const char* kForfeitSuffix = ":r";
constexpr const char* kTimeLossSuffix = ":t";
// A forfeited game scores as the largest possible win for the other side.
constexpr int kForfeitDifference = kSquareCount;
constexpr char kEscape = '\\';
constexpr char kValueEnd = ']';
constexpr mode_t kRecordMode = 0644;

// A value as one line can hold it: escapes before '\\' and ']', and a control character (an
// engine name or a reason spread over lines) as a space, so that a record stays one line.
std::string escape(const std::string& value) {
  std::string text;
  for (const char c : value) {
    if (c == kEscape || c == kValueEnd) text += kEscape;
    text += std::iscntrl(static_cast<unsigned char>(c)) ? ' ' : c;
  }
  return text;
}

void put(std::string* line, const char* id, const std::string& value) {
  *line += id;
  *line += '[';
  *line += escape(value);
  *line += kValueEnd;
}

std::string result_text(const GameRecord& record) {
  const int difference = record.forfeit_side < 0    ? record.difference
                         : record.forfeit_side == 0 ? -kForfeitDifference
                                                    : kForfeitDifference;
  char text[32];
  std::snprintf(text, sizeof text, "%+d.000%s", difference,
                record.forfeit_side < 0 ? ""
                : record.time_loss      ? kTimeLossSuffix
                                        : kForfeitSuffix);
  return difference == 0 ? std::string("0.000") : std::string(text);
}

// Walks the properties ID[value] of one record line.
class PropertyReader {
 public:
  explicit PropertyReader(const std::string& line) : line_(line) {}

  // The next property, or false at the end of the record (or at a malformed spot: see ok()).
  bool next(std::string* id, std::string* value) {
    while (at_ < line_.size() && line_[at_] == ' ') ++at_;
    if (line_.compare(at_, std::string::npos, kRecordEnd) == 0) return false;
    const std::size_t open = line_.find('[', at_);
    if (open == std::string::npos || open == at_) return fail();
    id->assign(line_, at_, open - at_);
    for (const char c : *id) {
      if (!std::isupper(static_cast<unsigned char>(c))) return fail();
    }
    value->clear();
    for (at_ = open + 1; at_ < line_.size() && line_[at_] != kValueEnd; ++at_) {
      if (line_[at_] == kEscape && at_ + 1 < line_.size()) ++at_;
      *value += line_[at_];
    }
    if (at_ >= line_.size()) return fail();
    ++at_;
    return true;
  }
  bool ok() const { return ok_; }

 private:
  bool fail() {
    ok_ = false;
    return false;
  }
  const std::string& line_;
  std::size_t at_ = std::char_traits<char>::length(kRecordStart);
  bool ok_ = true;
};

// A move value: "d3" in either case or "PA", possibly followed by "/eval" and "/seconds".
bool parse_ggf_move(const std::string& value, int* move) {
  return parse_move(value.substr(0, value.find('/')).c_str(), kGgfPassWord, move);
}

// The time of a move value in milliseconds, kNoMoveTime when it gives none; false when it is no
// plain number of seconds up to a day.
bool parse_ggf_move_time(const std::string& value, int* ms) {
  const std::size_t eval_start = value.find('/');
  const std::size_t time_start =
      eval_start == std::string::npos ? std::string::npos : value.find('/', eval_start + 1);
  *ms = kNoMoveTime;
  if (time_start == std::string::npos || time_start + 1 == value.size()) return true;
  return parse_move_time_text(value.substr(time_start + 1), ms);
}

// A result "+12.000", "-4.000", "0.000" or a forfeit "+64.000:r": a disc difference no game can
// exceed.
bool parse_result(const std::string& value, GameRecord* record) {
  char* end = nullptr;
  const double difference = std::strtod(value.c_str(), &end);
  if (end == value.c_str() || !(std::abs(difference) <= kForfeitDifference)) return false;
  record->difference = static_cast<int>(difference);
  const std::string rest = end;
  if ((rest == kForfeitSuffix || rest == kTimeLossSuffix) && difference != 0) {
    record->forfeit_side = difference > 0 ? 1 : 0;
    record->time_loss = rest == kTimeLossSuffix;
  } else if (!rest.empty()) {
    return false;
  }
  return true;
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
  std::string line = kRecordStart;
  put(&line, "GM", "Othello");
  put(&line, "PC", "vesk-match");
  put(&line, "DT", record.date);
  put(&line, "PB", record.black_name);
  put(&line, "PW", record.white_name);
  put(&line, "RE", result_text(record));
  const TimeControl* controls = record.time_controls;
  if (controls[0] == controls[1] && controls[0].kind != TimeControl::Kind::kNone) {
    put(&line, "TI", time_control_text(controls[0]));
  } else if (!(controls[0] == controls[1])) {
    put(&line, "TB", time_control_text(controls[0]));
    put(&line, "TW", time_control_text(controls[1]));
  }
  put(&line, "TY", std::to_string(kBoardSide));
  put(&line, "GN", std::to_string(record.number));
  put(&line, "MK", record.match_key);
  if (record.time_loss && record.time_loss_ms != kNoMoveTime) {
    put(&line, "TL", move_time_text(record.time_loss_ms));
  }
  if (record.forfeit_side >= 0) put(&line, "C", record.reason);
  put(&line, "BO", ggf_board(kStartPosition));
  int side = 0;
  for (std::size_t k = 0; k < record.moves.size(); ++k) {
    std::string text = move_text(record.moves[k], kGgfPassWord);
    if (k < record.move_ms.size() && record.move_ms[k] != kNoMoveTime) {
      text += "//" + move_time_text(record.move_ms[k]);
    }
    put(&line, side == 0 ? "B" : "W", text);
    side = 1 - side;
  }
  return line + kRecordEnd;
}

bool parse_ggf(const std::string& line, GameRecord* record, std::string* error) {
  *record = GameRecord{};
  if (line.rfind(kRecordStart, 0) != 0 ||
      line.size() < std::char_traits<char>::length(kRecordEnd) ||
      line.compare(line.size() - 2, 2, kRecordEnd) != 0) {
    *error = "not a game record";
    return false;
  }
  Othello position = kStartPosition;
  bool has_result = false;
  PropertyReader reader(line);
  std::string id, value;
  while (reader.next(&id, &value)) {
    if (id == "B" || id == "W") {
      int move = kPass;
      int ms = kNoMoveTime;
      const std::string where =
          "move " + std::to_string(record->moves.size() + 1) + " (" + id + "[" + value + "])";
      if (!parse_ggf_move(value, &move) || (id == "B") != (position.ply_count == 0) ||
          play(&position, move) == MoveResult::kRefused) {
        *error = where + " is not legal";
        return false;
      }
      if (!parse_ggf_move_time(value, &ms)) {
        *error = where + " has a bad time";
        return false;
      }
      record->moves.push_back(move);
      record->move_ms.push_back(ms);
    } else if (id == "TI" || id == "TB" || id == "TW") {
      TimeControl control;
      if (!parse_time_control(value, &control)) {
        *error = "bad time control '" + value + "'";
        return false;
      }
      if (id != "TW") record->time_controls[0] = control;
      if (id != "TB") record->time_controls[1] = control;
    } else if (id == "GN") {
      char* end = nullptr;
      record->number = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || record->number < 1) {
        *error = "bad game number '" + value + "'";
        return false;
      }
    } else if (id == "RE") {
      if (!parse_result(value, record)) {
        *error = "bad result '" + value + "'";
        return false;
      }
      has_result = true;
    } else if (id == "BO" && value != ggf_board(kStartPosition)) {
      *error = "the game does not start from the start position";
      return false;
    } else if (id == "TL") {
      if (!parse_move_time_text(value, &record->time_loss_ms)) {
        *error = "bad time of the move that lost on time '" + value + "'";
        return false;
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
  if (!reader.ok()) {
    *error = "malformed property";
    return false;
  }
  if (record->number == 0) {
    *error = "no game number (GN)";
    return false;
  }
  if (!has_result) {
    *error = "no result (RE)";
    return false;
  }
  // A game played to the end must say what its moves gave.
  if (record->forfeit_side < 0 &&
      (!position.game_over || record->difference != final_disc_difference(position))) {
    *error = "the result does not match the moves";
    return false;
  }
  return true;
}

bool read_records(const std::string& path, std::vector<GameRecord>* records, long* complete_bytes,
                  std::string* warning, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return read_records_text(buffer.str(), path, records, complete_bytes, warning, error);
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

bool RecordWriter::open(const std::string& path, std::string* warning, std::string* error) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kRecordMode);
  if (fd_ < 0) {
    *error = "cannot write '" + path + "'";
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
  *warning = "warning: cannot lock " + path + " (" + std::strerror(errno) +
             "): nothing stops another run from writing it at the same time";
  return true;
}

bool RecordWriter::keep(long keep_bytes, std::string* error) {
  if (ftruncate(fd_, keep_bytes) == 0) return true;
  *error = "cannot write '" + path_ + "'";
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

bool RecordWriter::write(const GameRecord& record, long* ticket) {
  const std::string line = format_ggf(record) + "\n";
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

bool RecordWriter::sync(long ticket) {
  const std::lock_guard<std::mutex> lock(sync_mutex_);
  // A sync that began after this line was written has covered it already.
  if (synced_ >= ticket || sync_failed_) return !sync_failed_;
  long covered = 0;
  {
    const std::lock_guard<std::mutex> written(write_mutex_);
    covered = written_;
  }
  if (fdatasync(fd_) != 0) {
    sync_failed_ = true;
    return false;
  }
  synced_ = covered;
  return true;
}

std::string utc_time(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, format, &parts);
  return text;
}
