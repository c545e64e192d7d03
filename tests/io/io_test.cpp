// The base of readers and writers every program shares: the bounded file reader, the rule for a
// line, the number reader, the writer that never leaves a cut file, and the option table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine_run.h"
#include "file_reader.h"
#include "file_writer.h"
#include "lines.h"
#include "numbers.h"
#include "options.h"
#include "tiny_disk.h"

namespace {

// Drives the shared input and output functions with real files, pipes, links and command lines,
// and compares results and messages word for word. The file tests build what they need in a
// ScratchDir or TinyDisk of their own, so they share no files with each other. Readers and parsers
// run over tables of cases, with outputs preset where a refusal must leave them alone. The writer
// tests are sequences instead: each step works on the folder the step before left, so their order
// matters. The unqualified read_file and write_file are separate helpers, not the io functions
// under test.
TEST(FileReaderTest, ReadsAFileWithinItsBoundAndRefusesWhatIsNoFileByName) {
  ScratchDir dir;
  write_file(dir.file("ten"), "0123456789");
  write_file(dir.file("eleven"), "0123456789x");
  write_file(dir.file("empty"), "");
  const struct {
    const char* name;
    std::string path;
    const char* read;   // the bytes read, or null when refused
    std::string error;  // the message of a refusal
  } cases[] = {
      {"a file within the bound", dir.file("ten"), "0123456789", ""},
      {"an empty file", dir.file("empty"), "", ""},
      {"one byte too long", dir.file("eleven"), nullptr,
       quoted(dir.file("eleven")) + ": longer than a test file may be (at most 10 bytes)"},
      {"a directory", dir.path(), nullptr,
       quoted(dir.path()) + ": it is a directory, not a test file"},
      {"a device that never ends", "/dev/zero", nullptr,
       "'/dev/zero': it is a device, not a test file"},
      {"no such file", dir.file("none"), nullptr,
       quoted(dir.file("none")) + ": cannot read it (No such file or directory)"},
      {"a name with an escape", dir.file("a\x1b[2Jb"), nullptr,
       quoted(dir.file("a\\x1b[2Jb")) + ": cannot read it (No such file or directory)"},
  };
  // The files of ten and eleven bytes stand on either side of the bound of 10, which is itself
  // allowed. /dev/zero is refused for being a device, before its length could matter, and the
  // escape byte in a name appears in the message as the visible text \x1b.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The preset text shows that a refusal leaves the caller's bytes as they were, and that
    // reading an empty file really empties them.
    std::string bytes = "before", error;
    const bool read = io::read_file(c.path, 10, "a test file", &bytes, &error);
    EXPECT_EQ(read, c.read != nullptr);
    if (c.read != nullptr) {
      EXPECT_EQ(bytes, c.read);
    }
    if (c.read == nullptr) {
      EXPECT_EQ(error, c.error);
    }
    if (c.read == nullptr) {
      EXPECT_EQ(bytes, "before");
    }
  }
}

// A stream that never ends (a pipe from `yes`, say) is read up to the bound and refused, so the
// reader's memory stays within the bound whatever it is given.
TEST(FileReaderTest, AnEndlessStreamIsReadNoFurtherThanItsBound) {
  ScratchDir dir;
  const std::string fifo = dir.file("endless");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A second process is needed because opening a FIFO for reading waits until something opens it
  // for writing, and the other way round.
  const pid_t writer = fork();
  if (writer == 0) {
    std::FILE* out = std::fopen(fifo.c_str(), "wb");
    const std::string block(4096, 'y');
    while (out != nullptr && std::fwrite(block.data(), 1, block.size(), out) == block.size()) {
    }
    // Unlike exit, _exit runs none of the exit handlers and flushes none of the buffers the child
    // inherited from the test process.
    _exit(0);
  }
  std::string bytes, error;
  // The bound falls inside a block: 24 blocks of 4096 bytes make 98304, so the 25th passes 100000.
  // The length cannot be known beforehand, so the refusal has to come from counting what was read.
  EXPECT_FALSE(io::read_file(fifo, 100000, "a test file", &bytes, &error));
  EXPECT_EQ(error, quoted(fifo) + ": longer than a test file may be (at most 100000 bytes)");
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

TEST(LineRuleTest, DropsEndingBlanksAndCarriageReturnsAndFindsEveryOtherControlByte) {
  // Lines that hold a NUL are built with an explicit length, as a plain literal would end at the
  // NUL. A change to such a text must change its length too: "=12 d2", the NUL and " extra junk"
  // are 6 + 1 + 11 = 18 bytes.
  const struct {
    const char* name;
    std::string line;
    std::string tidied;  // when well formed
    std::size_t bad;     // npos, or the control byte that makes it malformed
  } cases[] = {
      {"a plain line", "=12 d2", "=12 d2", std::string::npos},
      {"a trailing space", "=12 d2 ", "=12 d2", std::string::npos},
      {"a carriage return", "=12 d2\r", "=12 d2", std::string::npos},
      {"blanks and returns mixed", "=12 d2 \t\r \r", "=12 d2", std::string::npos},
      {"a tab inside", "f5\td6", "f5\td6", std::string::npos},
      {"only blanks", " \t\r", "", std::string::npos},
      {"a NUL before junk", std::string("=12 d2\0 extra junk", 18), "", 6},
      {"a NUL at the end", std::string("=12 d2\0", 7), "", 6},
      {"an escape", "a\x1b[2Jb", "", 1},
      {"a carriage return inside", "f5\rd6", "", 2},
      {"DEL", "f5\x7f", "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string line = c.line;
    // The line is tidied in place. Blanks, tabs and carriage returns go from the end in whatever
    // order they are mixed, but a NUL there is no blank and is reported at its offset, 6 in "=12
    // d2\0".
    EXPECT_EQ(io::tidy_line(&line), c.bad);
    // For a malformed line only the offset is checked; what the string then holds is left open.
    if (c.bad == std::string::npos) {
      EXPECT_EQ(line, c.tidied);
    }
  }
  const std::string nul("d2\0", 3);
  EXPECT_STREQ(io::malformed_line_text(nul, 2), "NUL byte in line");
  EXPECT_STREQ(io::malformed_line_text("d2\x1b", 2), "control byte in line");
  // Offsets count from 0 and the columns shown to people from 1, so offset 2 is column 3.
  EXPECT_EQ(io::control_byte_text("d2\x1b", 2), "column 3 holds the byte \\x1b, which is no text");
}

TEST(LineRuleTest, ReadsLinesOfAStreamWholeOrNotAtAll) {
  ScratchDir dir;
  // Five lines against a bound of 10: one with an ending to trim, an empty one, one of 20 bytes,
  // one with a NUL, and a last one without a newline.
  const std::string input = std::string("one \r\n\n", 7) + std::string(20, 'x') + "\n" +
                            std::string("two\0three\n", 10) + "last";
  write_file(dir.file("in"), input);
  std::FILE* in = std::fopen(dir.file("in").c_str(), "rb");
  std::FILE* echo = std::fopen(dir.file("echo").c_str(), "wb");
  ASSERT_NE(in, nullptr);
  std::string line;
  std::size_t at = 0;
  EXPECT_EQ(io::read_line(in, 10, &line, &at, echo), io::LineRead::kLine);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(io::read_line(in, 10, &line, &at, echo), io::LineRead::kLine);
  // An empty line is still kLine; the end of the input has a result of its own, so a loop must
  // test the result and not the text.
  EXPECT_EQ(line, "");
  // The whole long line is consumed here. If its rest were left in the stream, the next call would
  // return more of the x's instead of the line with the NUL.
  EXPECT_EQ(io::read_line(in, 10, &line, &at, echo), io::LineRead::kTooLong);
  EXPECT_EQ(io::read_line(in, 10, &line, &at, echo), io::LineRead::kMalformed);
  EXPECT_EQ(at, 3u);
  // The end of the input closes a line as a newline does, so the last text is not lost; the call
  // after it gives kEnd.
  EXPECT_EQ(io::read_line(in, 10, &line, &at, echo), io::LineRead::kLine);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(io::read_line(in, 10, &line, &at, echo), io::LineRead::kEnd);
  std::fclose(in);
  // Closing flushes the echo, which must happen before the file is read back.
  std::fclose(echo);
  // The echo is the raw input: it keeps the trimmed blanks, the line that was too long and the
  // NUL.
  EXPECT_EQ(read_file(dir.file("echo")), input);
}

TEST(NumberReaderTest, TakesWholePlainNumbersInRangeAndNeverClamps) {
  constexpr long long kBig = std::numeric_limits<long long>::max();
  // Text of the wrong form and a number outside the bounds are told apart. Even 23 digits, too
  // many for a long long, count as out of range and not as no number.
  const struct {
    const char* text;
    long long least, most;
    io::NumberRead read;
    long long value;
  } integers[] = {
      {"12", 0, 60, io::NumberRead::kNumber, 12},
      {"-3", -5, 5, io::NumberRead::kNumber, -3},
      {"007", 0, 60, io::NumberRead::kNumber, 7},
      {"61", 0, 60, io::NumberRead::kOutOfRange, 0},
      {"-1", 0, 60, io::NumberRead::kOutOfRange, 0},
      {"1000000000000", 1, 1000000000, io::NumberRead::kOutOfRange, 0},
      {"99999999999999999999999", 0, kBig, io::NumberRead::kOutOfRange, 0},
      {"", 0, 60, io::NumberRead::kNotNumber, 0},
      {"+5", 0, 60, io::NumberRead::kNotNumber, 0},
      {" 5", 0, 60, io::NumberRead::kNotNumber, 0},
      {"5 ", 0, 60, io::NumberRead::kNotNumber, 0},
      {"0x10", 0, 60, io::NumberRead::kNotNumber, 0},
      {"1e2", 0, 600, io::NumberRead::kNotNumber, 0},
      {"-", 0, 60, io::NumberRead::kNotNumber, 0},
  };
  for (const auto& c : integers) {
    SCOPED_TRACE(c.text);
    // A refusal leaves the preset 0, so a reader that clamped would be caught: "61" with a limit
    // of 60 would give 60.
    long long value = 0;
    EXPECT_EQ(io::read_integer(c.text, c.least, c.most, &value), c.read);
    EXPECT_EQ(value, c.value);
  }
  unsigned long long seed = 0;
  // 18446744073709551615 is 2^64 - 1, the highest value the type holds; one more must be refused
  // instead of wrapping to 0.
  EXPECT_EQ(io::read_unsigned("18446744073709551615", ~0ULL, &seed), io::NumberRead::kNumber);
  EXPECT_EQ(seed, ~0ULL);
  EXPECT_EQ(io::read_unsigned("18446744073709551616", ~0ULL, &seed), io::NumberRead::kOutOfRange);
  // strtoull would turn "-1" into the highest value without an error, so the sign has to be dealt
  // with separately.
  EXPECT_EQ(io::read_unsigned("-1", ~0ULL, &seed), io::NumberRead::kOutOfRange);
  const struct {
    const char* text;
    io::NumberRead read;
  } decimals[] = {{"2.5", io::NumberRead::kNumber},      {"1e1", io::NumberRead::kNumber},
                  {"-0.5", io::NumberRead::kOutOfRange}, {"inf", io::NumberRead::kNotNumber},
                  {"nan", io::NumberRead::kNotNumber},   {"1e999", io::NumberRead::kOutOfRange},
                  {"0x1p3", io::NumberRead::kNotNumber}, {"2.5s", io::NumberRead::kNotNumber}};
  // Decimals may have an exponent, which integers may not; hexadecimal, inf, nan and a trailing
  // unit are still refused. 1e999 is a well-formed number too large for a double, hence out of
  // range.
  for (const auto& c : decimals) {
    SCOPED_TRACE(c.text);
    double value = 0;
    EXPECT_EQ(io::read_decimal(c.text, 0, 100, &value), c.read);
  }
  std::string error;
  int level = 0;
  EXPECT_FALSE(io::read_option_number("--level", "70", 0, 60, &level, &error));
  EXPECT_EQ(error, "--level takes a number from 0 to 60, not '70'");
  EXPECT_FALSE(io::read_option_seed("--seed", "99999999999999999999999", &seed, &error));
  EXPECT_EQ(error,
            "--seed takes a whole number from 0 to 18446744073709551615, not "
            "'99999999999999999999999'");
  // With the highest long long as upper bound the message names the lower one alone, and the
  // escape byte in the value is spelt out.
  EXPECT_FALSE(io::read_option_number("--games", "1\x1b", 1, kBig, &level, &error));
  EXPECT_EQ(error, "--games takes a number from 1, not '1\\x1b'");
}

// The folder holds only what `names` lists: no temporary file is left behind.
void expect_only(const std::string& folder, std::vector<std::string> names) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    found.push_back(entry.path().filename());
  }
  // A directory is listed in no fixed order, so both lists are sorted before they are compared.
  std::sort(found.begin(), found.end());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(found, names);
}

TEST(FileWriterTest, ReplacesAFileOnlyWithAWholeOne) {
  ScratchDir dir;
  const std::string path = dir.file("good");
  write_file(path, "good");
  std::string error;
  {
    // Goes out of scope with its text half written and nothing to finish it. The file at the path
    // must keep its old bytes, and the folder check after the block shows that the unfinished text
    // is cleaned up as well.
    io::FileWriter stopped;
    ASSERT_TRUE(stopped.open(path, &error));
    stopped.write("half");
    EXPECT_EQ(read_file(path), "good");  // a stop now keeps the good file
  }
  EXPECT_EQ(read_file(path), "good");
  expect_only(dir.path(), {"good"});
  EXPECT_TRUE(io::write_file(path, "better", &error));
  EXPECT_EQ(read_file(path), "better");
  expect_only(dir.path(), {"good"});

  EXPECT_FALSE(io::write_file(dir.file("none/w"), "x", &error));
  EXPECT_EQ(error, "cannot write " + quoted(dir.file("none/w")) + ": No such file or directory");
  EXPECT_FALSE(io::check_writable(dir.path(), &error));
  EXPECT_EQ(error, "cannot write " + quoted(dir.path()) + ": it is a directory");
  // The check passes for a file that does not exist yet and must not create it; the folder is
  // listed again to prove that.
  EXPECT_TRUE(io::check_writable(dir.file("new"), &error));
  expect_only(dir.path(), {"good"});

  // A link stays a link: the file it names is replaced, through a chain of links too, and a link
  // that leads nowhere yet gets its file.
  std::filesystem::create_symlink("good", dir.file("link"));
  // The first link names its target relative to its own folder and this one by the path dir.file
  // gives, so the chain has both kinds to resolve.
  std::filesystem::create_symlink(dir.file("link"), dir.file("link-to-link"));
  EXPECT_TRUE(io::write_file(dir.file("link-to-link"), "best", &error)) << error;
  EXPECT_EQ(read_file(path), "best");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link-to-link")));
  std::filesystem::create_symlink("later", dir.file("dangling"));
  EXPECT_TRUE(io::write_file(dir.file("dangling"), "new", &error)) << error;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("dangling")));
  EXPECT_EQ(read_file(dir.file("later")), "new");
  expect_only(dir.path(), {"dangling", "good", "later", "link", "link-to-link"});

  // The file replaced keeps its permissions.
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  // A new file put in the place of the old one starts with permissions of its own, so the old ones
  // have to be carried over; otherwise a private file could become readable by others.
  EXPECT_TRUE(io::write_file(path, "private", &error)) << error;
  EXPECT_EQ(read_file(path), "private");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(FileWriterTest, AFullDiskKeepsTheGoodFileAndSaysWhy) {
  TinyDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string path = disk.file("good");
  // Written before the disk is filled, since afterwards there would be no room for the file that
  // must survive.
  write_file(path, "good");
  disk.fill();
  std::string error;
  EXPECT_FALSE(io::write_file(path, std::string(100000, 'x'), &error));
  EXPECT_EQ(error, "cannot write " + quoted(path) + ": No space left on device");
  EXPECT_EQ(read_file(path), "good");
  // An empty name gives the folder itself. The filler is what fill() left; a remnant of the failed
  // write would show as a third name.
  expect_only(disk.file(""), {"filler", "good"});
}

TEST(SameFileTest, ComparesFilesNotTheirSpellings) {
  ScratchDir dir;
  write_file(dir.file("a"), "a");
  write_file(dir.file("b"), "b");
  // A hard link has a path of its own and nothing to resolve, so comparing resolved paths cannot
  // match it with "a"; the identity of the file has to be compared.
  ASSERT_EQ(link(dir.file("a").c_str(), dir.file("hard").c_str()), 0);
  std::filesystem::create_symlink(dir.file("a"), dir.file("soft"));
  // The folder has to exist, as the system looks up "sub" before it follows the ".." after it.
  std::filesystem::create_directory(dir.file("sub"));
  const std::string relative = std::filesystem::relative(dir.file("new")).string();
  const struct {
    std::string one, other;
    bool same;
  } cases[] = {
      {dir.file("a"), dir.file("a"), true},
      {dir.file("a"), dir.file("b"), false},
      {dir.file("a"), dir.file("hard"), true},
      {dir.file("a"), dir.file("soft"), true},
      {dir.file("a"), dir.file("sub/../a"), true},
      // Files not made yet: the same path once resolved.
      {dir.file("new"), dir.file("./new"), true},
      {dir.file("new"), relative, true},
      {dir.file("new"), dir.file("sub/../new"), true},
      {dir.file("new"), dir.file("newer"), false},
      // Relative to the working folder, where no part of the path exists yet.
      {"vesk-never-made.ggf", "./vesk-never-made.ggf", true},
      {"vesk-never-made.ggf", std::filesystem::current_path().string() + "/vesk-never-made.ggf",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.one + " " + c.other);
    EXPECT_EQ(io::same_file(c.one, c.other), c.same);
  }
  std::string error;
  // The last member of each entry says whether the program writes that file. Neither file exists
  // yet, so the clash is found from the resolved paths.
  EXPECT_FALSE(io::check_distinct_files(
      {{"--record", dir.file("new"), true}, {"--results", dir.file("./new"), true}}, &error));
  EXPECT_EQ(error, "--results " + quoted(dir.file("./new")) + " is the same file as --record " +
                       quoted(dir.file("new")) +
                       ": it would be written over; give it a file of its own");
  // One written file is enough for a clash, here with a file that is read and reached through a
  // hard link.
  EXPECT_FALSE(io::check_distinct_files(
      {{"the record", dir.file("a"), false}, {"--out", dir.file("hard"), true}}, &error));
  // The same two names are accepted when both are only read, as nothing can be overwritten.
  EXPECT_TRUE(io::check_distinct_files(
      {{"a record", dir.file("a"), false}, {"another", dir.file("hard"), false}}, &error));
}

TEST(OptionTableTest, ReadsTheCommandLineByTheTable) {
  int level = 0;
  bool flag = false;
  // The two numbers are the least and the most operands: DEPTH is required and [MOVES] is not, so
  // none or three end in a usage error. The empty value name of --flag means it takes no word
  // after it, which is why "f5" behind it stays an operand.
  const io::Program program{"prog",
                            {{"DEPTH", "plies"}, {"[MOVES]", "moves"}},
                            1,
                            2,
                            {{"--level", "N", "strength",
                              [&](const std::string& value, std::string* error) {
                                return io::read_option_number("--level", value, 0, 60, &level,
                                                              error);
                              }},
                             {"--flag", "", "a flag\nover two lines",
                              [&](const std::string&, std::string*) { return flag = true; }}}};
  // A dash alone does not make an option, as "-1" is passed on as an operand, and --help gives
  // status 0 even after a misspelt option.
  const struct {
    const char* name;
    std::vector<std::string> words;
    int status;
    std::vector<std::string> operands;
  } cases[] = {
      {"options and operands", {"--level", "3", "5", "--flag", "f5"}, io::kRun, {"5", "f5"}},
      {"a negative number is an operand", {"-1"}, io::kRun, {"-1"}},
      {"help wins", {"--levle", "--help"}, 0, {}},
      {"an unknown word", {"--levle", "3", "5"}, io::kExitUsage, {}},
      {"a value missing", {"5", "--level"}, io::kExitUsage, {}},
      {"a value out of range", {"--level", "70", "5"}, io::kExitUsage, {}},
      {"an operand missing", {"--flag"}, io::kExitUsage, {}},
      {"an operand too many", {"5", "f5", "x"}, io::kExitUsage, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> words = {"prog"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of words, so words must not change or go away until the
    // command line has been read.
    for (std::string& word : words) argv.push_back(word.data());
    std::vector<std::string> operands;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status =
        io::read_command_line(program, static_cast<int>(argv.size()), argv.data(), &operands);
    // Both captures end before the checks, so that the report of a failed check reaches the real
    // output.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    if (status == io::kRun) {
      EXPECT_EQ(operands, c.operands);
    }
    if (status == 0) {
      // The help texts line up behind the longest entry: 2 spaces, the 9 characters of "--level N"
      // and 2 more put them after column 13, and a second line of help is indented by the same 13.
      EXPECT_EQ(out,
                "usage: prog [options] DEPTH [MOVES]\n"
                "  DEPTH      plies\n"
                "  [MOVES]    moves\n"
                "  --level N  strength\n"
                "  --flag     a flag\n"
                "             over two lines\n"
                "  --help     show this and exit\n");
    }
    // A usage error leaves standard output empty, so a program reading from it gets no stray text;
    // the message and its hint go to standard error.
    if (status == io::kExitUsage) {
      EXPECT_EQ(out, "");
    }
    if (status == io::kExitUsage) {
      EXPECT_NE(err.find("(prog --help lists the options)"), std::string::npos);
    }
  }
  // --help is listed although the table does not define it, so a table needs no entry for it.
  EXPECT_EQ(io::option_names(program), (std::vector<std::string>{"--level", "--flag", "--help"}));
}

}  // namespace
