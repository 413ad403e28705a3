// Every seed and every input that once broke a fuzz target, run through the
// same target bodies in the ordinary test run. Seeds must also be taken: a seed
// that is rejected at once would start the fuzzer off at the front door.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"

namespace {

struct Input {
  std::string target;
  bool seed;
  std::filesystem::path path;
};

std::vector<Input> Inputs() {
  std::vector<Input> inputs;
  for (const char* target : {"bmp", "icon", "module"}) {
    for (const bool seed : {true, false}) {
      const auto folder = std::filesystem::path(FUZZ_DIR) / (seed ? "corpus" : "regressions") / target;
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().filename() != ".gitkeep") files.push_back(entry.path());
      std::sort(files.begin(), files.end());
      for (const auto& file : files) inputs.push_back({target, seed, file});
    }
  }
  return inputs;
}

std::string CaseName(const testing::TestParamInfo<Input>& info) {
  std::string name = info.param.target + (info.param.seed ? "_seed_" : "_regression_") +
                     info.param.path.filename().string();
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

bool RunTarget(const std::string& target, std::span<const std::uint8_t> bytes) {
  if (target == "bmp") return fuzz::Bmp(bytes);
  if (target == "icon") return fuzz::Icon(bytes);
  return fuzz::Module(bytes);
}

class ReplayTest : public testing::TestWithParam<Input> {};

TEST_P(ReplayTest, RunsThroughItsTarget) {
  std::ifstream file(GetParam().path, std::ios::binary);
  ASSERT_TRUE(file) << GetParam().path;
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  const bool taken = RunTarget(GetParam().target, bytes);
  if (GetParam().seed) {
    EXPECT_TRUE(taken) << GetParam().path;
  }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, ReplayTest, testing::ValuesIn(Inputs()), CaseName);

}  // namespace
