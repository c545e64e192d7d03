// Feeds arbitrary bytes to the game-record reader, as one GGF line and as a whole file, and checks
// that whatever it accepts is written back as a line it reads again to the same record: written
// once more, that line comes out byte for byte the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "record.h"

namespace {

void require(bool condition, const char* what, const std::string& line) {
  if (!condition) {
    std::fprintf(stderr, "record reader broken: %s\n%s\n", what, line.c_str());
    std::abort();
  }
}

void check_round_trip(const GameRecord& record) {
  const std::string line = format_ggf(record);
  require(line.find('\n') == std::string::npos, "a record is one line", line);
  GameRecord again;
  std::string error;
  require(parse_ggf(line, &again, &error), "a written record reads back", line);
  require(again.number == record.number && again.moves == record.moves &&
              again.forfeit_side == record.forfeit_side &&
              (record.forfeit_side >= 0 || again.difference == record.difference),
          "a record reads back with its game, moves and result", line);
  require(format_ggf(again) == line, "a record read back is written the same", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  GameRecord record;
  std::string error;
  if (parse_ggf(text, &record, &error)) check_round_trip(record);

  std::vector<GameRecord> records;
  long complete_bytes = 0;
  std::string warning;
  if (read_records_text(text, "fuzz", &records, &complete_bytes, &warning, &error)) {
    require(complete_bytes >= 0 && static_cast<std::size_t>(complete_bytes) <= size,
            "whole lines end inside the file", text);
    require(complete_bytes == 0 || text[static_cast<std::size_t>(complete_bytes) - 1] == '\n',
            "whole lines end with a line feed", text);
    for (const GameRecord& read : records) check_round_trip(read);
  }
  return 0;
}
