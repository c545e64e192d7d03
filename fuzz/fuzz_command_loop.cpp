// Feeds arbitrary bytes to the real command loop as input lines and checks, after every line, that
// the game record is sound and that the line got at most one well-formed response.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Vesk.h"
#include "main.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void check_record() {
  require((o->black & o->white) == 0, "a square holds two discs");
  require(o->legal == kPassMarker || (o->legal & (o->black | o->white)) == 0,
          "a legal square holds a disc");
  require(o->ply_count == 0 || o->ply_count == 1, "ply_count is 0 or 1");
  require(!o->game_over || o->legal == 0, "a finished game has no legal square");
}

// Checks one response line of standard output: "=id[ text]" with a command id, or "?[id] text".
void check_response(const std::string& line) {
  const char* text = line.c_str() + 1;
  char* end = nullptr;
  const long id = std::strtol(text, &end, 10);
  if (line[0] == '=') {
    require(end != text && id >= 0 && id < kCommandCount, "success names a command id");
  }
  require(*end == '\0' || *end == ' ', "the id is followed by a space or the line end");
}

// The session under test: the input handed out one line per read, the output collected.
struct Session {
  Session(const std::uint8_t* bytes, std::size_t length) : data(bytes), size(length) {}

  const std::uint8_t* data;
  std::size_t size;
  std::size_t given = 0;
  std::string out;
  std::size_t checked = 0;  // output already examined

  // Examines what the previous line wrote: at most one response line, each well formed.
  void check_output() {
    int responses = 0;
    for (std::size_t end; (end = out.find('\n', checked)) != std::string::npos; checked = end + 1) {
      const std::string line = out.substr(checked, end - checked);
      if (!line.empty() && (line[0] == '=' || line[0] == '?')) {
        ++responses;
        check_response(line);
      }
    }
    require(responses <= 1, "at most one response per input line");
  }
};

// The loop reads again only once the previous line has been answered, so each read is the moment
// to check what that line did.
ssize_t read_line(void* cookie, char* buffer, std::size_t capacity) {
  Session* session = static_cast<Session*>(cookie);
  check_record();
  session->check_output();
  std::size_t length = 0;
  while (length < capacity && session->given + length < session->size) {
    const std::uint8_t byte = session->data[session->given + length++];
    if (byte == '\n') break;
  }
  std::memcpy(buffer, session->data + session->given, length);
  session->given += length;
  return static_cast<ssize_t>(length);
}

ssize_t collect(void* cookie, const char* buffer, std::size_t length) {
  static_cast<Session*>(cookie)->out.append(buffer, length);
  return static_cast<ssize_t>(length);
}

ssize_t discard(void*, const char*, std::size_t length) { return static_cast<ssize_t>(length); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Session session(data, size);
  std::FILE* in = fopencookie(&session, "r", {read_line, nullptr, nullptr, nullptr});
  std::FILE* out = fopencookie(&session, "w", {nullptr, collect, nullptr, nullptr});
  std::FILE* err = fopencookie(nullptr, "w", {nullptr, discard, nullptr, nullptr});
  RunCommandLoop(in, out, err);
  std::fclose(in);
  std::fclose(out);
  std::fclose(err);
  check_record();
  session.check_output();
  return 0;
}
