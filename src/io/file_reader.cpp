/*
 * Loads a whole file into memory under a size bound and turns each refusal into a message that
 * opens with the quoted path. The path's type is checked before it is opened; then chunks are read
 * until the end, a failed read or one byte past the bound. The caller's `bytes` is assigned only
 * on success, so a refusal leaves it as it was.
 */
#include "file_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "printable.h"

namespace io {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string size_text(std::size_t bytes) {
  constexpr std::size_t kMegabyte = 1024 * 1024;
  if (bytes % kMegabyte == 0) return std::to_string(bytes / kMegabyte) + " MB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::string shown_path(const std::string& path) {
  std::string shown(1, '\'');
  shown += printable(path);
  shown += '\'';
  return shown;
}

bool read_file(const std::string& path, std::size_t most, const std::string& what,
               std::string* bytes, std::string* error) {
  const auto refuse = [&](const std::string& why) {
    *error = shown_path(path) + ": " + why;
    return false;
  };
  namespace fs = std::filesystem;
  std::error_code code;
  // This overload puts a failed lookup in `code` instead of throwing. A path that does not exist
  // passes both type checks and is refused at fopen, whose errno gives the reason.
  const fs::file_status status = fs::status(path, code);
  if (fs::is_directory(status)) return refuse("it is a directory, not " + what);
  // A device may never end (/dev/zero) or wait for ever (a terminal): it is no file to read.
  if (fs::is_character_file(status) || fs::is_block_file(status) || fs::is_socket(status)) {
    return refuse("it is a device, not " + what);
  }
  errno = 0;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
  if (file == nullptr) {
    return refuse(std::string("cannot read it (") + std::strerror(errno != 0 ? errno : ENOENT) +
                  ")");
  }
  std::string read;
  // One byte past the bound tells a file of exactly `most` bytes from a longer one.
  while (read.size() <= most) {
    const std::size_t had = read.size();
    // With a bound of 100000 the first round asks for 65536 bytes and the second for at most
    // 34465, so the string never grows past `most` + 1.
    read.resize(had + std::min(kChunk, most + 1 - had));
    const std::size_t got = std::fread(read.data() + had, 1, read.size() - had, file.get());
    read.resize(had + got);
    // fread returns 0 at the end and on an error alike; ferror tells them apart after the loop.
    if (got == 0) break;
  }
  if (std::ferror(file.get()) != 0) {
    return refuse(std::string("cannot read it (") + std::strerror(errno) + ")");
  }
  if (read.size() > most) {
    return refuse("longer than " + what + " may be (at most " + size_text(most) + ")");
  }
  *bytes = std::move(read);
  return true;
}

}  // namespace io
