// A misbehaving engine for the match runner's tests. It answers every command with success and
// opens a game from the start position on its first genmove: d3 for Black, then c5 for White; on
// its second genmove it does what its one argument says:
//   illegal      answers a square that holds a disc
//   malformed    answers a text that is no square
//   nul          answers a legal square, then a NUL byte and more: "=12 d6\0 extra junk"
//   blanks       ends every answer with blanks and a carriage return, then answers as malformed
//   markup       answers a text that is no square but markup, "</script><b>"
//   refuse       answers with a failure line
//   pass         passes while a square is legal
//   crash        aborts without answering
//   traceback    writes a few lines on standard error, one with control bytes, then aborts
//   exit         exits without answering
//   stall        never answers
//   flood        writes 256 MiB without a line feed, then stalls
//   flood-lines  writes 256 MiB in lines of 1000 bytes, then stalls
// Other arguments act earlier:
//   mute         never answers anything
//   refuse-move  refuses the first move it is told
//   exit-move    exits on the first move it is told
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr long kFloodBytes = 256L * 1024 * 1024;
constexpr int kFloodLineBytes = 1000;

void flood(bool lines) {
  const std::string chunk =
      lines ? std::string(kFloodLineBytes - 1, 'x') + "\n" : std::string(kFloodLineBytes, 'x');
  for (long written = 0; written < kFloodBytes; written += kFloodLineBytes) {
    if (std::fwrite(chunk.data(), 1, chunk.size(), stdout) != chunk.size()) std::exit(1);
  }
  std::fflush(stdout);
  pause();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "mute") {
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  char line[1024];
  int genmoves = 0;
  int moves = 0;
  const char* end = mode == "blanks" ? " \t\r" : "";
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const int id = std::atoi(line);
    if (id == 10 && ++moves == 1 && mode == "refuse-move") {
      std::printf("?10 not now\n");
    } else if (id == 10 && moves == 1 && mode == "exit-move") {
      return 4;
    } else if (id == 12 && ++genmoves == 2) {
      if (mode == "illegal") std::printf("=12 d4\n");
      if (mode == "malformed" || mode == "blanks") std::printf("=12 pass please%s\n", end);
      if (mode == "nul") std::fwrite("=12 d6\0 extra junk\n", 1, 19, stdout);
      if (mode == "markup") std::printf("=12 </script><b>\n");
      if (mode == "refuse") std::printf("?12 no idea\n");
      if (mode == "pass") std::printf("=12 -\n");
      if (mode == "crash") std::abort();
      if (mode == "traceback") {
        std::fprintf(stderr,
                     "Traceback (most recent call last):\n  File \"engine.py\", line 3\n"
                     "ZeroDivisionError: \x1b[31mdivision by zero\x1b[0m\n");
        std::abort();
      }
      if (mode == "exit") return 3;
      if (mode == "stall") pause();
      if (mode == "flood" || mode == "flood-lines") flood(mode == "flood-lines");
    } else if (id == 12) {
      std::printf("some diagnostic line\n=12 %s%s\n", std::strstr(line, "white") ? "c5" : "d3",
                  end);
    } else {
      std::printf("=%d%s\n", id, end);
    }
    std::fflush(stdout);
    if (id == 5) break;
  }
  return 0;
}
