// Composes our winter piece and writes it as an Extended Module (XM) file.
// Usage: xmcompose [--short] OUTPUT.xm
#include <cstdio>
#include <fstream>
#include <string>

#include "WinterPiece.h"
#include "XmWriter.h"

namespace {

struct Options {
  bool shortLoop = false;
  std::string output;
};

// Accepts --short before or after the output path. A second path, or any other argument starting
// with a dash, makes it return false, as does a missing path.
bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--short") {
      options.shortLoop = true;
    } else if (options.output.empty() && !argument.starts_with("-")) {
      options.output = argument;
    } else {
      return false;
    }
  }
  return !options.output.empty();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: xmcompose [--short] OUTPUT.xm\n");
    return 2;
  }
  // The bytes are complete before the output is opened, so an exception while composing leaves an
  // existing file untouched.
  const auto bytes = xm::Write(winter::ComposeWinterPiece(options.shortLoop));
  std::ofstream file(options.output, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error also shows in the check below.
  file.close();
  if (!file) {
    std::fprintf(stderr, "xmcompose: cannot write %s\n", options.output.c_str());
    return 1;
  }
  return 0;
}
