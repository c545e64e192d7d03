#include "file_writer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "file_reader.h"

namespace io {

namespace {

// Tried names of a temporary file before giving up: another one of that name exists.
constexpr int kNameTries = 16;

std::string reason(int number) { return std::strerror(number); }

// Links followed before one is taken for a loop, as the system's own bound.
constexpr int kMostLinks = 40;

// The file that `path` names, its links followed: that file is replaced and a link to it stays a
// link. A link that leads nowhere names the file it would lead to.
std::string followed_links(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path target = path;
  std::error_code code;
  for (int links = 0; links < kMostLinks && fs::is_symlink(target, code); ++links) {
    const fs::path next = fs::read_symlink(target, code);
    if (code) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target.string();
}

std::string temporary_name(const std::string& path) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(random()));
  return path + suffix;
}

}  // namespace

FileWriter::~FileWriter() { discard(); }

void FileWriter::discard() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

bool FileWriter::open(const std::string& path, std::string* error) {
  discard();
  path_ = path;
  failure_ = 0;
  std::error_code code;
  if (std::filesystem::is_directory(path, code)) {
    *error = "cannot write " + shown_path(path) + ": it is a directory";
    return false;
  }
  target_ = followed_links(path);
  for (int tries = 0; tries < kNameTries && file_ == nullptr; ++tries) {
    temporary_ = temporary_name(target_);
    errno = 0;
    // Made anew ("x"), and not handed to the child processes a runner starts ("e").
    file_ = std::fopen(temporary_.c_str(), "wbxe");
    if (file_ == nullptr && errno != EEXIST) break;
  }
  if (file_ != nullptr) {
    // The file replaced keeps its permissions: a private file stays private.
    const std::filesystem::file_status replaced = std::filesystem::status(target_, code);
    if (!code && std::filesystem::is_regular_file(replaced)) {
      std::filesystem::permissions(temporary_, replaced.permissions(), code);
    }
    return true;
  }
  const int why = errno;
  temporary_.clear();
  *error = "cannot write " + shown_path(path) + ": " + reason(why);
  return false;
}

void FileWriter::write(std::string_view bytes) {
  if (file_ == nullptr || failure_ != 0 || bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
    failure_ = errno != 0 ? errno : EIO;
  }
}

bool FileWriter::commit(std::string* error) {
  if (file_ == nullptr) {
    *error = "cannot write " + shown_path(path_) + ": it was not opened";
    return false;
  }
  errno = 0;
  if (failure_ == 0 && std::fflush(file_) != 0) failure_ = errno != 0 ? errno : EIO;
  errno = 0;
  const int closed = std::fclose(file_);
  file_ = nullptr;
  if (failure_ == 0 && closed != 0) failure_ = errno != 0 ? errno : EIO;
  errno = 0;
  if (failure_ == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) failure_ = errno;
  if (failure_ == 0) {
    temporary_.clear();
    return true;
  }
  *error = "cannot write " + shown_path(path_) + ": " + reason(failure_);
  discard();
  return false;
}

bool write_file(const std::string& path, std::string_view text, std::string* error) {
  FileWriter writer;
  if (!writer.open(path, error)) return false;
  writer.write(text);
  return writer.commit(error);
}

bool check_writable(const std::string& path, std::string* error) {
  FileWriter writer;
  return writer.open(path, error);
}

bool same_file(const std::string& one, const std::string& other) {
  namespace fs = std::filesystem;
  if (one == other) return true;
  std::error_code code;
  if (fs::equivalent(one, other, code)) return true;
  std::error_code first_code, second_code;
  // Made absolute first: a relative path of which no part exists would stay as it is written.
  const fs::path first = fs::weakly_canonical(fs::absolute(one, first_code), first_code);
  const fs::path second = fs::weakly_canonical(fs::absolute(other, second_code), second_code);
  return !first_code && !second_code && first == second;
}

bool check_distinct_files(const std::vector<NamedFile>& files, std::string* error) {
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!files[k].output || files[k].path.empty()) continue;
    for (std::size_t j = 0; j < files.size(); ++j) {
      if (j == k || (files[j].output && j > k) || files[j].path.empty() ||
          !same_file(files[k].path, files[j].path)) {
        continue;
      }
      *error = files[k].option + " " + shown_path(files[k].path) + " is the same file as " +
               files[j].option + " " + shown_path(files[j].path) +
               ": it would be written over; give it a file of its own";
      return false;
    }
  }
  return true;
}

}  // namespace io
