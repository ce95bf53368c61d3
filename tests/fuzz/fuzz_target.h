// One fuzz target: a FuzzOne(data, size) over the bytes of one kind of outside input. The same
// function is called by the target's libFuzzer entry (tree build-fuzz) and by the replay suite of the
// g++ trees, which feeds it the seeds and every kept regression input, so a fixed crash stays fixed.
//
// A target file defines its function with PC_FUZZ_TARGET(name) { ... return 0; }; a broken
// promise of the parser (a round trip that differs, text that is not UTF-8) is reported through
// FUZZ_CHECK, which aborts so that both libFuzzer and the replay suite see it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pcfuzz {

using FuzzFn = int (*)(const std::uint8_t* data, std::size_t size);

struct Target {
  const char* name;
  FuzzFn fn;
};

// Every target linked into this program, in registration order.
const Target* Targets(std::size_t* count);
void Register(const char* name, FuzzFn fn);

struct Registrar {
  Registrar(const char* name, FuzzFn fn) { Register(name, fn); }
};

[[noreturn]] void CheckFailed(const char* file, int line, const char* what);

}  // namespace pcfuzz

#define PC_FUZZ_TARGET(name)                                   \
  namespace pcfuzz::targets::name {                            \
  int FuzzOne(const std::uint8_t* data, std::size_t size);     \
  static const ::pcfuzz::Registrar registrar(#name, &FuzzOne); \
  }                                                            \
  int pcfuzz::targets::name::FuzzOne(const std::uint8_t* data, std::size_t size)

#define FUZZ_CHECK(cond)                                           \
  do {                                                             \
    if (!(cond)) ::pcfuzz::CheckFailed(__FILE__, __LINE__, #cond); \
  } while (0)
