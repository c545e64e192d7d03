// The one writer of the files a program makes (weights, statistics, suites, results, pages): the
// text goes to a temporary file in the same folder, every write is checked, and only a whole file
// is renamed over the path at the end, so a stop, a full disk or a crash leaves the good file
// that stood there (or none), never a file cut short or emptied. A link is followed: the file it
// names is replaced, and the link stays. The runner's game record, which
// grows a line at a time, has a durable writer of its own.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace io {

class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  // A file not committed is removed: the path keeps what it held.
  ~FileWriter();

  // Starts the temporary file beside `path`. False with a message naming the path when it cannot
  // be made (no such folder, no right to write there, a directory at the path).
  bool open(const std::string& path, std::string* error);
  // Appends `bytes`; a failure is kept and reported by commit.
  void write(std::string_view bytes);
  // Writes what is left and renames the temporary file over the path. False with a message
  // naming the path and the reason (a full disk, say) when any write or the rename failed; the
  // path then keeps what it held.
  bool commit(std::string* error);

 private:
  void discard();

  std::string path_;    // as given, for the messages
  std::string target_;  // the file replaced: the path with its links followed
  std::string temporary_;
  std::FILE* file_ = nullptr;
  int failure_ = 0;  // the errno of the first failed write
};

// Writes `text` to `path` whole, through a FileWriter.
bool write_file(const std::string& path, std::string_view text, std::string* error);

// Whether a file could be written at `path`, checked before any work by making and removing the
// temporary file a FileWriter would make. False with the writer's message when not.
bool check_writable(const std::string& path, std::string* error);

// Two paths name the same file: the same file on the disk (its device and inode, through any
// link or spelling), or, for a file not made yet, the same path once resolved.
bool same_file(const std::string& one, const std::string& other);

// A file a run reads or writes, with the option (or the word) that names it.
struct NamedFile {
  std::string option;  // "--record", "the input record"
  std::string path;
  bool output = false;
};

// Refuses a run whose outputs are the same file as one of its inputs or as another output: one
// would be written over the other. A file without a path (an option not given) is left out.
// False with a message naming both.
bool check_distinct_files(const std::vector<NamedFile>& files, std::string* error);

}  // namespace io
