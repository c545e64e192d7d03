// GGF game records: what the writer produces reads back the same, and damaged files are told apart.
#include "record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "rules.h"

namespace {

// Builds one fixed forfeited game, writes it with format_ggf and reads it back with parse_ggf,
// then feeds the parser hand-made lines it must refuse with an exact message. The tests vary that
// game by changing a field after copying it, so its names and match key hold the characters that
// need escaping. The last test goes one level up: read_records on a temporary file, where the
// place of the damage decides between a warning and an error.
GameRecord forfeited_game() {
  return GameRecord{
      .number = 12,
      .match_key = "A eng [x] | B \\other",
      .date = "2026.12.15_10:00:00",
      .black_name = "Black]Box",
      .white_name = "W",
      .moves = {19, 18, 17},  // d3 c3 b3
      .move_seconds = {},
      .difference = 0,
      .forfeit_side = 1,
      .reason = "engine B (w): sent '12 genmove white', received nothing: no answer",
  };
}

TEST(RecordTest, WrittenLinesReadBackWithEscapesAndForfeits) {
  const GameRecord record = forfeited_game();
  const std::string line = format_ggf(record);
  // Searching backwards from position 0 can only match there, so this tests how the line begins.
  // Of the brackets only ']' is escaped, and a backslash is doubled. The record's difference is 0,
  // yet side 1's forfeit is written as +64 for Black with the mark ':r'.
  EXPECT_EQ(line.rfind("(;GM[Othello]PC[vesk-match]DT[2026.12.15_10:00:00]PB[Black\\]Box]PW[W]"
                       "RE[+64.000:r]TY[8]GN[12]MK[A eng [x\\] | B \\\\other]C[",
                       0),
            0u)
      << line;
  // The moves carry no times because move_seconds is empty. Squares count from a1 along the rows,
  // so 19 is row 2, column 3 from zero: d3.
  EXPECT_NE(line.find("BO[8 ---------------------------O*------*O--------------------------- *]"
                      "B[d3]W[c3]B[b3];)"),
            std::string::npos)
      << line;
  GameRecord read;
  std::string error;
  ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
  EXPECT_EQ(read.number, record.number);
  EXPECT_EQ(read.match_key, record.match_key);
  EXPECT_EQ(read.black_name, record.black_name);
  EXPECT_EQ(read.moves, record.moves);
  EXPECT_EQ(read.forfeit_side, 1);
  EXPECT_EQ(read.reason, record.reason);
}

// An engine may give a name over several lines; the record must stay one line per game.
TEST(RecordTest, ControlCharactersInValuesKeepTheRecordOnOneLine) {
  GameRecord record = forfeited_game();
  record.black_name = "Deep\nThinker\r";
  const std::string line = format_ggf(record);
  EXPECT_EQ(line.find_first_of("\n\r"), std::string::npos) << line;
  GameRecord read;
  std::string error;
  ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
  // Each control character becomes one space, and the one at the end stays as a trailing space, so
  // this value does not read back as it was given.
  EXPECT_EQ(read.black_name, "Deep Thinker ");
}

TEST(RecordTest, BadLinesAreRefusedWithTheReason) {
  const std::string start =
      "(;GM[Othello]GN[3]BO[8 ---------------------------O*------*O-----"
      "---------------------- *]";
  struct Case {
    std::string line;
    std::string error;
  };
  // Some lines have more than one defect, so the expected text also fixes which is reported first:
  // an illegal move comes before the missing RE, and a missing GN does too. The capital D3 is
  // accepted, which is why the complaint there is about move 2, a pass while White still has moves
  // such as c3.
  const Case cases[] = {
      {"GM[Othello]", "not a game record"},
      {start + "B[d4];)", "move 1 (B[d4]) is not legal"},
      {start + "W[d3];)", "move 1 (W[d3]) is not legal"},
      {start + "B[D3]W[PA];)", "move 2 (W[PA]) is not legal"},
      {start + "RE[soon];)", "bad result 'soon'"},
      {start + "RE[+1e300];)", "bad result '+1e300'"},
      {start + "RE[nan];)", "bad result 'nan'"},
      {start + "B[d3];)", "no result (RE)"},
      // A game played to the end says what its moves gave; this one has barely begun.
      {start + "RE[+40.000]B[d3];)", "the result does not match the moves"},
      {"(;GM[Othello]B[d3];)", "no game number (GN)"},
      {"(;GM[Othello]GN[1]B[d3;)", "malformed property"},
  };
  for (const Case& c : cases) {
    GameRecord record;
    std::string error;
    EXPECT_FALSE(parse_ggf(c.line, &record, &error)) << c.line;
    EXPECT_EQ(error, c.error) << c.line;
  }
  GameRecord record;
  std::string error;
  // A forfeited game ends wherever it stopped.
  EXPECT_TRUE(parse_ggf(start + "RE[-64.000:r]B[D3//1.5]W[c3];)", &record, &error)) << error;
  EXPECT_EQ(record.moves, (MoveList{19, 18}));
  // A move without a time reads as -1, which keeps the list in step with the moves.
  EXPECT_EQ(record.move_seconds, (std::vector<double>{1.5, -1}));
}

// Move times, where a record has them, survive a write and a read; a move without one stays so.
TEST(RecordTest, MoveTimesReadBack) {
  GameRecord record = forfeited_game();
  // These values are exact in binary and fit the three decimals written, so the doubles can be
  // compared for equality below.
  record.move_seconds = {1.25, -1, 0.5};
  const std::string line = format_ggf(record);
  EXPECT_NE(line.find("B[d3//1.250]W[c3]B[b3//0.500];)"), std::string::npos) << line;
  GameRecord read;
  std::string error;
  ASSERT_TRUE(parse_ggf(line, &read, &error)) << error;
  EXPECT_EQ(read.move_seconds, record.move_seconds);
}

TEST(RecordTest, ACutShortLastLineIsDroppedAndADamagedOneIsAnError) {
  // mkstemp writes the chosen name over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char name[] = "/tmp/vesk-record-XXXXXX";
  close(mkstemp(name));
  const std::string line = format_ggf(forfeited_game()) + "\n";
  std::vector<GameRecord> records;
  long complete = 0;
  std::string warning, error;

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before read_records opens it. The 20 characters end inside the PC value and have no
  // newline after them.
  std::ofstream(name) << line << line.substr(0, 20);
  ASSERT_TRUE(read_records(name, &records, &complete, &warning, &error)) << error;
  EXPECT_EQ(records.size(), 1u);
  // The count is in bytes and stops after the last whole line, which is where the cut one begins.
  EXPECT_EQ(complete, static_cast<long>(line.size()));
  EXPECT_EQ(warning, std::string(name) +
                         ":2: the last line is cut short (the run stopped while writing it); "
                         "dropped");

  // Opening the stream again empties the file. The same 20 characters now end with a newline and
  // have a good line after them, so they are no unfinished write and the whole read fails.
  std::ofstream(name) << line.substr(0, 20) << "\n" << line;
  EXPECT_FALSE(read_records(name, &records, &complete, &warning, &error));
  EXPECT_EQ(error, std::string(name) + ":1: not a game record");
  unlink(name);
}

}  // namespace
