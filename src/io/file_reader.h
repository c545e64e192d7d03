// The one reader of the files a program is given (weights, statistics, problems, openings,
// records): a file is read whole, up to a bound its kind sets, and whatever is not a file to read
// is refused by name, so a directory, a device or an endless stream ends in a message, never in
// an exception, a wait without end or a program that runs out of memory.
#pragma once

#include <cstddef>
#include <string>

namespace io {

// Reads the file at `path` into `bytes` when it holds at most `most` bytes. False with a message
// that starts with the path (shown as printable text) and says why: it does not exist or cannot
// be opened, it is a directory or a device, a read failed, or it is longer than `what` (say "a
// statistics file") may be.
bool read_file(const std::string& path, std::size_t most, const std::string& what,
               std::string* bytes, std::string* error);

// The path as messages show it: quoted, its control bytes and bytes that are no UTF-8 escaped.
std::string shown_path(const std::string& path);

}  // namespace io
