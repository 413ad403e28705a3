// Writes the module fuzzer's seed: our short two-bar piece with every sample cut
// to a few hundred frames, so that the seed is small enough to mutate quickly
// yet still walks the whole path of a module that plays (header, patterns,
// instruments, envelopes, looped and one-shot samples).
// Usage: fuzz_compose_seed OUTPUT.xm
#include <algorithm>
#include <cstdio>
#include <fstream>

#include "WinterPiece.h"
#include "XmWriter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_compose_seed OUTPUT.xm\n");
    return 2;
  }
  constexpr std::uint32_t kFrames = 256;
  xm::Module module = winter::ComposeWinterPiece(true);
  for (xm::Instrument& instrument : module.instruments) {
    xm::Sample& sample = instrument.sample;
    sample.frames.resize(std::min<std::size_t>(sample.frames.size(), kFrames));
    if (sample.loopLength != 0) {
      sample.loopStart = 0;
      sample.loopLength = static_cast<std::uint32_t>(sample.frames.size());
    }
  }
  const auto bytes = xm::Write(module);
  std::ofstream file(argv[1], std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return file ? 0 : 1;
}
