#include "music/ModuleBytes.h"

#include <algorithm>
#include <limits>

#include "music/RegularFile.h"

namespace music {

std::optional<ByteRange> RangeWithin(std::uint64_t size, std::uint32_t offset, std::uint32_t length) {
  if (offset >= size) return std::nullopt;
  const std::uint64_t rest = size - offset;
  const std::uint64_t wanted = length == 0 ? rest : length;
  if (wanted > rest || wanted > kMaxModuleBytes) return std::nullopt;
  return ByteRange{offset, wanted};
}

std::optional<OpenedModuleFile> OpenModuleFile(const char* name, std::uint32_t offset, std::uint32_t length,
                                               HeadCheck worthReading) {
  std::shared_ptr<RegularFile> file = RegularFile::Open(name);
  if (!file) return std::nullopt;
  const auto range = RangeWithin(file->Size(), offset, length);
  if (!range) return std::nullopt;
  std::vector<std::byte> head(static_cast<std::size_t>(std::min<std::uint64_t>(range->length, kHeadBytes)));
  if (!file->ReadAt(range->offset, head) || !worthReading(head, range->length)) return std::nullopt;
  return OpenedModuleFile{std::move(file), *range, std::move(head)};
}

std::optional<std::vector<std::byte>> ReadRest(OpenedModuleFile opened) {
  std::vector<std::byte> bytes = std::move(opened.head);
  const std::size_t head = bytes.size();
  bytes.resize(static_cast<std::size_t>(opened.range.length));
  if (!opened.file->ReadAt(opened.range.offset + head, std::span(bytes).subspan(head))) return std::nullopt;
  return bytes;
}

std::optional<std::span<const std::byte>> ModuleMemory(const void* memory, std::uint32_t offset,
                                                       std::uint32_t length) {
  if (memory == nullptr || length == 0 || length > kMaxModuleBytes) return std::nullopt;
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t room = std::numeric_limits<std::uintptr_t>::max() - start;
  if (offset > room || length > room - offset) return std::nullopt;
  return std::span(static_cast<const std::byte*>(memory) + offset, length);
}

}  // namespace music
