// A regular file opened for reading, and nothing else: the name is looked at
// before it is opened, so a FIFO or a device is never opened at all, and again
// once it is open, so it cannot be swapped in between.
// Backends: RegularFilePosix.cpp (Linux), RegularFileWin32.cpp (Windows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace music {

class RegularFile {
 public:
  // nullptr when `name` is missing, unreadable or not a regular file.
  static std::unique_ptr<RegularFile> Open(const char* name);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  std::uint64_t Size() const { return size_; }
  // Fills `bytes` from `offset` on; false if the file ends first or a read fails.
  bool ReadAt(std::uint64_t offset, std::span<std::byte> bytes);

 private:
  RegularFile(std::intptr_t native, std::uint64_t size) : native_(native), size_(size) {}

  // The platform's own handle: a file descriptor, or a Windows HANDLE.
  std::intptr_t native_;
  std::uint64_t size_;
};

}  // namespace music
