// Where a module's bytes come from: a named file or the caller's memory, with an
// offset and a length. Everything is checked before a byte is read, so that no
// argument and no file can make the load block, read without end, allocate
// without bound, or reach outside the bytes it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace music {

class RegularFile;

// The largest module we take: 64 MiB. Real Extended Modules are a few MB, the
// very largest a few tens of MB. A bigger file is no module we mean to play, and
// one that begins like a module is read whole (a file of the full 64 MiB takes
// about a second on a slow machine: the library does it on a thread of its own).
constexpr std::uint64_t kMaxModuleBytes = std::uint64_t{64} << 20;

struct ByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

// The part of a whole of `size` bytes that starts `offset` bytes in and is
// `length` long, 0 meaning all the rest; nothing when that part is empty,
// reaches past the end, or is longer than kMaxModuleBytes. Computed in 64 bits,
// so no sum can wrap, whatever the width of size_t.
std::optional<ByteRange> RangeWithin(std::uint64_t size, std::uint32_t offset, std::uint32_t length);

// Decides from the first bytes of a module (up to kHeadBytes of them) and its
// whole length whether reading the rest could be worth it.
using HeadCheck = bool (*)(std::span<const std::byte> head, std::uint64_t length);
constexpr std::size_t kHeadBytes = 4096;

// A module file that has passed every check that costs little: it is a regular
// file (a symbolic link is followed), its range is sound, and its head is
// worth reading on. What is left is the slow part, reading the rest.
struct OpenedModuleFile {
  std::shared_ptr<RegularFile> file;
  ByteRange range;
  std::vector<std::byte> head;
};

// Opens the file and reads its head. Anything else with that name (a directory,
// a FIFO, a device) is refused without being opened for reading, as is a file
// that cannot be read. Only the head is read until `worthReading` has had its
// say, so a large file that is plainly no module costs little.
// Throws only std::bad_alloc.
std::optional<OpenedModuleFile> OpenModuleFile(const char* name, std::uint32_t offset, std::uint32_t length,
                                               HeadCheck worthReading);
// All the bytes of the range, the head included; nothing when the file turns
// out shorter than it said or a read fails. Throws only std::bad_alloc.
std::optional<std::vector<std::byte>> ReadRest(OpenedModuleFile opened);

// `length` bytes of the caller's memory from `offset` on; nothing for a null
// pointer, a length of 0 or above kMaxModuleBytes, or a range that would wrap
// past the end of the address space. The bytes are the caller's, not copied.
std::optional<std::span<const std::byte>> ModuleMemory(const void* memory, std::uint32_t offset,
                                                       std::uint32_t length);

}  // namespace music
