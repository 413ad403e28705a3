// Windows backend of RegularFile. CreateFile opens no directory without being
// asked to; the file type check turns away consoles, pipes and devices (CON,
// NUL, COM1, \\.\pipe\...).
#include "music/RegularFile.h"

#include <windows.h>

namespace music {

namespace {
HANDLE Native(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
}  // namespace

std::unique_ptr<RegularFile> RegularFile::Open(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return nullptr;
  const HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart < 0) {
    CloseHandle(file);
    return nullptr;
  }
  std::unique_ptr<RegularFile> opened;
  try {
    opened.reset(new RegularFile(reinterpret_cast<std::intptr_t>(file), static_cast<std::uint64_t>(size.QuadPart)));
  } catch (...) {
    CloseHandle(file);
    throw;
  }
  return opened;
}

RegularFile::~RegularFile() { CloseHandle(Native(native_)); }

bool RegularFile::ReadAt(std::uint64_t offset, std::span<std::byte> bytes) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(Native(native_), position, nullptr, FILE_BEGIN)) return false;
  while (!bytes.empty()) {
    const DWORD wanted = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD got = 0;
    if (!ReadFile(Native(native_), bytes.data(), wanted, &got, nullptr) || got == 0) return false;
    bytes = bytes.subspan(got);
  }
  return true;
}

}  // namespace music
