// A misbehaving engine for the match runner's tests. It answers every command with success and
// opens a game from the start position on its first genmove: d3 for Black, then c5 for White; on
// its second genmove it does what its one argument says:
//   illegal    answers a square that holds a disc
//   malformed  answers a text that is no square
//   refuse     answers with a failure line
//   pass       passes while a square is legal
//   crash      aborts without answering
//   exit       exits without answering
//   stall      never answers
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  char line[1024];
  int genmoves = 0;
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    const int id = std::atoi(line);
    if (id == 12 && ++genmoves == 2) {
      if (mode == "illegal") std::printf("=12 d4\n");
      if (mode == "malformed") std::printf("=12 pass please\n");
      if (mode == "refuse") std::printf("?12 no idea\n");
      if (mode == "pass") std::printf("=12 -\n");
      if (mode == "crash") std::abort();
      if (mode == "exit") return 3;
      if (mode == "stall") pause();
    } else if (id == 12) {
      std::printf("some diagnostic line\n=12 %s\n", std::strstr(line, "white") ? "c5" : "d3");
    } else {
      std::printf("=%d\n", id);
    }
    std::fflush(stdout);
    if (id == 5) break;
  }
  return 0;
}
