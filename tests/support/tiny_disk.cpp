/*
 * Mounts a size-limited tmpfs on a fresh folder under /tmp, fills it with one growing file on
 * request, and unmounts and deletes it on destruction.
 */
#include "tiny_disk.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

TinyDisk::TinyDisk(long bytes) {
  char folder[] = "/tmp/vesk-tiny-disk-XXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  path_ = folder;
  const std::string size = "size=" + std::to_string(bytes);
  mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

TinyDisk::~TinyDisk() {
  // The lazy unmount succeeds even while a file there is still open.
  if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  if (!path_.empty()) std::filesystem::remove_all(path_);
}

void TinyDisk::fill() const {
  std::FILE* filler = std::fopen(file("filler").c_str(), "wb");
  if (filler == nullptr) return;
  const std::string block(4096, 'x');
  // Flushing after each block brings the full disk to light here.
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
         std::fflush(filler) == 0) {
  }
  std::fclose(filler);
}
