// The range a load may read, for a file of a known size and for the caller's
// memory: every sum here once wrapped on a 32-bit build.
#include "music/ModuleBytes.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/common/CaseName.h"

namespace {

constexpr std::uint32_t kMaxDword = std::numeric_limits<std::uint32_t>::max();
// Held in 64 bits so that sizes such as kCap + 1 and kCap + 100 are exact.
constexpr std::uint64_t kCap = music::kMaxModuleBytes;

struct RangeCase {
  const char* name;
  std::uint64_t size;
  std::uint32_t offset;
  // 0 asks for everything from the offset to the end.
  std::uint32_t length;
  bool fits;
  std::uint64_t expectedLength;
};

class RangeWithinTest : public testing::TestWithParam<RangeCase> {};

TEST_P(RangeWithinTest, TakesOnlyWhatLiesInside) {
  const RangeCase& c = GetParam();
  const auto range = music::RangeWithin(c.size, c.offset, c.length);
  // Stops the test on a mismatch, so the empty optional is never dereferenced below.
  ASSERT_EQ(range.has_value(), c.fits);
  if (!c.fits) return;
  EXPECT_EQ(range->offset, c.offset);
  EXPECT_EQ(range->length, c.expectedLength);
}

// The cap applies to the part taken, not to the file: a file of kCap + 100 bytes read from offset
// 100 leaves exactly kCap and fits, and 4096 bytes out of 30 GiB fit, while the rest of that file
// does not. An empty range is refused, as with offset 100 in a file of 100 bytes.
INSTANTIATE_TEST_SUITE_P(
    Ranges, RangeWithinTest,
    testing::Values(RangeCase{"WholeFile", 100, 0, 0, true, 100}, RangeCase{"RestOfFile", 100, 10, 0, true, 90},
                    RangeCase{"RangeInside", 100, 10, 20, true, 20}, RangeCase{"RangeToTheEnd", 100, 10, 90, true, 90},
                    RangeCase{"LastByte", 100, 99, 1, true, 1}, RangeCase{"OneByteTooFar", 100, 10, 91, false, 0},
                    RangeCase{"OffsetAtEnd", 100, 100, 0, false, 0}, RangeCase{"EmptyFile", 0, 0, 0, false, 0},
                    // 10 + 0xFFFFFFF8 is 2 in 32 bits.
                    RangeCase{"SumWrapsIn32Bits", 100, 10, 0xFFFFFFF8u, false, 0},
                    RangeCase{"LargestOffsetAndLength", 100, kMaxDword, kMaxDword, false, 0},
                    RangeCase{"FileOfExactlyTheCap", kCap, 0, 0, true, kCap},
                    RangeCase{"FileOneByteOverTheCap", kCap + 1, 0, 0, false, 0},
                    RangeCase{"CapSizedPartOfABiggerFile", kCap + 100, 100, 0, true, kCap},
                    RangeCase{"SmallPartOfAHugeFile", std::uint64_t{30} << 30, 1000, 4096, true, 4096},
                    RangeCase{"RestOfAHugeFile", std::uint64_t{30} << 30, 1000, 0, false, 0}),
    CaseName<RangeCase>);

struct MemoryCase {
  const char* name;
  // A plain integer, so cases can name addresses at the very top of memory that no allocation
  // would give.
  std::uintptr_t address;
  std::uint32_t offset;
  std::uint32_t length;
  bool taken;
};

class ModuleMemoryTest : public testing::TestWithParam<MemoryCase> {};

// Only addresses are computed: nothing here is read.
TEST_P(ModuleMemoryTest, TakesOnlyRangesThatCanExist) {
  const MemoryCase& c = GetParam();
  const void* memory = reinterpret_cast<const void*>(c.address);
  const auto bytes = music::ModuleMemory(memory, c.offset, c.length);
  ASSERT_EQ(bytes.has_value(), c.taken);
  if (!c.taken) return;
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes->data()), c.address + c.offset);
  EXPECT_EQ(bytes->size(), c.length);
}

// Taken from the pointer-sized type, so the edge cases sit at the top of the address space on
// 32-bit and 64-bit builds alike.
constexpr std::uintptr_t kTop = std::numeric_limits<std::uintptr_t>::max();

// Unlike for a file, length 0 is refused, because the size of the caller's memory is unknown. At
// the top, kTop - 110 + 10 + 100 is exactly kTop and is taken; kTop - 100 + 10 + 100 is 10 too
// many and wraps to 9; kTop - 5 + 10 wraps to 4 before any length is added.
INSTANTIATE_TEST_SUITE_P(
    Memory, ModuleMemoryTest,
    testing::Values(MemoryCase{"Plain", 0x10000, 0, 100, true}, MemoryCase{"WithOffset", 0x10000, 10, 90, true},
                    MemoryCase{"NullPointer", 0, 0, 100, false}, MemoryCase{"NoLength", 0x10000, 0, 0, false},
                    MemoryCase{"LengthOverTheCap", 0x10000, 10, 0xFFFFFFF8u, false},
                    MemoryCase{"LengthOfExactlyTheCap", 0x10000, 0, static_cast<std::uint32_t>(kCap), true},
                    MemoryCase{"EndsAtTheTopOfMemory", kTop - 110, 10, 100, true},
                    MemoryCase{"WrapsPastTheTopOfMemory", kTop - 100, 10, 100, false},
                    MemoryCase{"OffsetAlonePastTheTop", kTop - 5, 10, 1, false}),
    CaseName<MemoryCase>);

}  // namespace
