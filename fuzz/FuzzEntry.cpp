// libFuzzer's entry point for one target, named at build time (FUZZ_TARGET).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTargets.h"

namespace {

const fuzz::Target& ThisTarget() {
  static const fuzz::Target& target = *std::find_if(std::begin(fuzz::kTargets), std::end(fuzz::kTargets),
                                                    [](const fuzz::Target& t) { return t.name == FUZZ_TARGET; });
  return target;
}

}  // namespace

// Runs before libFuzzer reads its flags: the target's own -max_len goes in unless
// the command line gives one, so a fuzzer started by hand keeps to it as well.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args(*argv, *argv + *argc);
  const bool given = std::any_of(args.begin(), args.end(),
                                 [](const char* arg) { return std::string_view(arg).starts_with("-max_len="); });
  if (given) return 0;
  static std::string maxLength = "-max_len=" + std::to_string(ThisTarget().maxLength);
  args.insert(args.begin() + 1, maxLength.data());
  *argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ThisTarget().run({data, size});
  return 0;
}
