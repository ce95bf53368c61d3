// The libFuzzer entry of one target program: each fuzz_<name> program links exactly one target.
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::size_t count = 0;
  pcfuzz::Targets(&count);
  if (count != 1) {
    std::fprintf(stderr, "a fuzz program links one target, this one %zu\n", count);
    std::abort();
  }
  pcfuzz::ProgramFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t count = 0;
  return pcfuzz::Targets(&count)[0].fn(data, size);
}
