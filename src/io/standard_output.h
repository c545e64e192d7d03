// Standard output as every program leaves it: a write that failed (a full disk, a closed pipe
// reader's file) is an error at the end, never an exit status of 0 over a file cut short.
#pragma once

namespace io {

// Sends each line of standard output as it ends, so that a file or a pipe it goes to (nohup,
// a batch system's output file, tee) follows a run line by line.
void line_buffer_standard_output();

// Flushes and closes standard output. Returns `status`, or 1 after a message on standard error
// naming `program` and the reason when a write or the close failed.
int finish_standard_output(const char* program, int status);

}  // namespace io
