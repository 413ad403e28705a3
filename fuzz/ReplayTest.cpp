// Every seed and every input that once broke a fuzz target, run through the
// same target bodies in the ordinary test run, each held to its verdict. Seeds
// must be taken, since a seed that is rejected at once would start the fuzzer off
// at the front door, and must fit the fuzzer's -max_len. A regression input's
// name says what the target must make of it: `taken-...` or `rejected-...`. A
// reader that reads past the end of such an input and so takes it fails here even
// without a sanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FuzzTargets.h"

// The fuzz folder of the sources (tessarine_build_paths in fuzz/CMakeLists.txt).
extern const char kFuzzDir[];

namespace {

struct Input {
  const fuzz::Target* target;
  bool seed;
  std::filesystem::path path;
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  for (const fuzz::Target& target : fuzz::kTargets) {
    for (const bool seed : {true, false}) {
      const auto folder = std::filesystem::path(kFuzzDir) / (seed ? "corpus" : "regressions") / target.name;
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().filename() != ".gitkeep") files.push_back(entry.path());
      }
      std::sort(files.begin(), files.end());
      for (const auto& file : files) inputs.push_back({&target, seed, file});
    }
  }
  return inputs;
}

void PrintTo(const Input& input, std::ostream* os) { *os << input.path; }

std::string CaseName(const testing::TestParamInfo<Input>& info) {
  std::string name = std::string(info.param.target->name) + (info.param.seed ? "_seed_" : "_regression_") +
                     info.param.path.filename().string();
  std::replace_if(
      name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

// Whether the input must be taken; nothing when its name gives no verdict.
std::optional<bool> Verdict(const Input& input) {
  if (input.seed) return true;
  const std::string name = input.path.filename().string();
  if (name.starts_with("taken-")) return true;
  if (name.starts_with("rejected-")) return false;
  return std::nullopt;
}

class ReplayTest : public testing::TestWithParam<Input> {};

TEST_P(ReplayTest, RunsThroughItsTargetToItsVerdict) {
  const Input& input = GetParam();
  const std::optional<bool> mustBeTaken = Verdict(input);
  ASSERT_TRUE(mustBeTaken) << input.path << ": name a regression input taken-... or rejected-...";
  std::ifstream file(input.path, std::ios::binary);
  ASSERT_TRUE(file) << input.path;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (input.seed) {
    EXPECT_LE(bytes.size(), input.target->maxLength) << input.path << " is longer than the fuzzer's -max_len";
  }
  EXPECT_EQ(input.target->run(bytes), *mustBeTaken) << input.path;
}

INSTANTIATE_TEST_SUITE_P(Fuzz, ReplayTest, testing::ValuesIn(Inputs()), CaseName);

}  // namespace
