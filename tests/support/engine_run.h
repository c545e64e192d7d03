// Runs the real engine on a whole input and captures both output streams byte for byte.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct EngineRun {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when the engine did not exit normally
};

// The lines of `text` that start with `prefix`, without their line feeds.
std::vector<std::string> lines_starting(const std::string& text, const std::string& prefix);

// Runs `argv` with `input` on its standard input; with `merge`, standard error goes where standard
// output goes.
EngineRun run_program(const std::vector<std::string>& argv, const std::string& input,
                      bool merge = false);

// `argv` run with its address space limited to `kilobytes`, as a small machine or a container
// limits it (through the shell's ulimit, which sets RLIMIT_AS before the program starts).
std::vector<std::string> with_address_space_limit(std::vector<std::string> argv, long kilobytes);

// Whether this build's programs start under such a limit: a sanitizer reserves more address space
// than any limit a test sets.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// Runs the engine with `input` on its standard input.
EngineRun run_engine(const std::string& input);

// Runs the engine with both output streams on one file, as a log or a terminal sees them: `out`
// holds everything, `err` nothing.
EngineRun run_engine_merged(const std::string& input);

// A scratch directory that removes itself.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A path as the programs' messages quote it.
std::string quoted(const std::string& path);

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text, bool append = false);

// Starts `argv` in the background with its standard output sent to `output`.
pid_t start_program(const std::vector<std::string>& argv, const std::string& output = "/dev/null");
