// POSIX backend of RegularFile.
#include "music/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace music {

std::unique_ptr<RegularFile> RegularFile::Open(const char* name) {
  struct stat status {};
  if (stat(name, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  // Non-blocking: should a FIFO take the file's place after the look above,
  // opening it must not wait for a writer. fstat then turns it away.
  const int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
    close(fd);
    return nullptr;
  }
  std::unique_ptr<RegularFile> file;
  try {
    file.reset(new RegularFile(fd, static_cast<std::uint64_t>(status.st_size)));
  } catch (...) {
    close(fd);
    throw;
  }
  return file;
}

RegularFile::~RegularFile() { close(static_cast<int>(native_)); }

bool RegularFile::ReadAt(std::uint64_t offset, std::span<std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t got = pread(static_cast<int>(native_), bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(got));
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace music
