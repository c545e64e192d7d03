// Game records: one line of GGF, the Othello game-record format, per game. Besides the standard
// properties each line carries the game's number in the match (GN) and the match it belongs to
// (MK: the engines' commands, the openings and the clocks), so that files written by interrupted
// or split runs can be checked and put together. Each move an engine was asked for carries its
// time (`B[d3//1.234]`, in seconds); on a clock, TI holds the time control (TB and TW when the
// colours have different ones) and a loss on time ends the result in `:t`, with the seconds of the
// move that lost in TL (no move of the game: it never reached the board). A game adjudicated by
// the solver keeps the moves played up to then, its result is perfect play's from there with
// the suffix `:s` (a result the game did not play out; GGF's suffix for a scored game, which
// readers of the format take as they take `:r` and `:t`), and a comment (C) says so. Lines are
// read and written by the core's one GGF reader and writer (ggf.h), with its rules; what is
// checked here is what a runner's record must hold besides.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "notation.h"
#include "time_control.h"

// The time of a move that was not asked for: an opening move, or a pass the runner applied.
constexpr int kNoMoveTime = -1;

// A game's date in the record: "2026.12.15_10:00:00".
constexpr const char* kRecordDateFormat = "%Y.%m.%d_%H:%M:%S";
// The time now in UTC, as `format` (strftime's) writes it.
std::string utc_time(const char* format);

struct GameRecord {
  long number = 0;  // 1-based game number in the match
  std::string match_key;
  std::string date;  // when the game was played, in UTC as kRecordDateFormat writes it
  std::string black_name;
  std::string white_name;
  Othello start = kStartPosition;  // where the game began: the start, or an opening's position
  MoveList moves;                  // from `start`, opening included
  int difference = 0;              // Black's discs minus White's, empty squares to the winner
  int forfeit_side = -1;           // the colour (0 Black, 1 White) that forfeited, or -1
  std::string reason;              // why the game was forfeited, or where it was adjudicated
  // Per move, the milliseconds its mover used, or kNoMoveTime; may be shorter than `moves`.
  std::vector<int> move_ms;
  // Per move, what its mover said the position is worth, in discs from its own view, when its
  // protocol gives that; may be shorter than `moves`.
  std::vector<std::optional<double>> move_evals;
  TimeControl time_controls[2];  // by colour
  bool time_loss = false;        // the forfeit was a loss on time
  // Ended by the solver before the end: `difference` is perfect play's from the last position.
  bool adjudicated = false;
  // With a loss on time, the milliseconds the move that lost took or was waited for (it is no
  // move of the game), or kNoMoveTime when not known.
  int time_loss_ms = kNoMoveTime;
};

// The record as one GGF line, without its line feed.
std::string format_ggf(const GameRecord& record);

// Reads a line written by format_ggf; false with a message when it is not one: no GGF game with
// every pass written, no game number or result, or a game played
// to the end whose result is not what its moves gave. A forfeit reads with a difference of 0, as
// the referee leaves it.
bool parse_ggf(const std::string& line, GameRecord* record, std::string* error);

// Whether a run holds the lock of the record `path` (see RecordWriter::open): it is being written.
bool record_in_use(const std::string& path);

// The longest record read: a game's line is some kilobyte, so this holds a million games.
constexpr std::size_t kMostRecordBytes = std::size_t{1} << 30;

// The records of a file. A last line cut short (the writer died in the middle of it) is left out
// with a warning; `complete_bytes` is where the complete lines end. False with a message naming the
// line when a complete line cannot be read.
bool read_records(const std::string& path, std::vector<GameRecord>* records, long* complete_bytes,
                  std::string* warning, std::string* error);
// The same for the whole `text` of a file, which messages call `path`.
bool read_records_text(const std::string& text, const std::string& path,
                       std::vector<GameRecord>* records, long* complete_bytes, std::string* warning,
                       std::string* error);

// Appends records to a file, each line written whole with one write, so that a run stopped at
// any moment by a signal or a kill loses no line written. Syncing to the disk is a separate step
// that runs outside whatever lock the caller holds while it counts a game, and one sync covers
// every line written before it began, whichever thread wrote them. Safe to call from several
// threads.
class RecordWriter {
 public:
  RecordWriter() = default;
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;
  ~RecordWriter();

  // Opens `path` for appending, creating it when it is absent, and locks it for as long as the
  // writer lives: a record written by two runs at once would hold games twice. False with a
  // message when it cannot be written or another run holds it (an advisory lock, which ends with
  // the process however it ends). On a file system without locks it is opened unlocked, with
  // `warning` saying so.
  bool open(const std::string& path, std::string* warning, std::string* error);
  // Cuts the file to `keep_bytes`, which drops a cut-short last line.
  bool keep(long keep_bytes, std::string* error);
  // Writes the record's line; `ticket` gets what sync() needs to cover it. False with the
  // system's reason ("No space left on device") when it could not be written whole.
  bool write(const GameRecord& record, long* ticket, std::string* reason);
  // Returns once the line of `ticket`, and every line before it, is on the disk; false with the
  // system's reason when the disk refused (then every later sync fails too, with that reason).
  bool sync(long ticket, std::string* reason);

 private:
  int fd_ = -1;
  std::string path_;
  std::mutex write_mutex_;
  long written_ = 0;  // lines written; guarded by write_mutex_
  std::mutex sync_mutex_;
  long synced_ = 0;       // lines known to be on the disk; guarded by sync_mutex_
  int sync_failure_ = 0;  // the errno of a sync that failed, or 0
};
