/*
 * Puts standard output in line buffering and, when a run ends, turns a lost write into a failing
 * exit status.
 */
#include "standard_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace io {

namespace {

constexpr int kExitFailure = 1;

}  // namespace

void line_buffer_standard_output() { std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ); }

int finish_standard_output(const char* program, int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  // Read before the close, after which the stream may no longer be touched.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  const int close_error = errno;
  if (flushed && closed && !failed_before) return status;
  // The flush fails first and so names the cause; errno was saved after each call because later
  // calls may change it.
  const int why = !flushed ? flush_error : close_error;
  // A line-buffered stream may have failed long before, its reason gone with it.
  std::fprintf(stderr, "%s: cannot write the standard output: %s\n", program,
               why != 0 ? std::strerror(why) : "a write to it failed");
  return kExitFailure;
}

}  // namespace io
