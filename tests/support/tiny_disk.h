// A full disk for the tests of the writers: a tmpfs of a few kilobytes mounted on a scratch
// folder (which needs root; a test without it falls back on /dev/full or skips).
#pragma once

#include <string>

class TinyDisk {
 public:
  // Mounts `bytes` of tmpfs; mounted() says whether it could.
  explicit TinyDisk(long bytes = 64 * 1024);
  ~TinyDisk();
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  bool mounted() const { return mounted_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Fills the disk up with a file of its own, so the next write of any size fails.
  void fill() const;

 private:
  std::string path_;
  bool mounted_ = false;
};
