// A transport library of the tests' own, put in a test program folder as Kestrin.so: registers in
// memory, a scripted OpenDevice result, a count of the calls that reached it, and a hold that keeps
// one register read inside the transport until the test releases it (so a test can keep the board
// command facade's lock taken for as long as it likes).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "outside/kestrin/kestrin_interface.h"

namespace {

struct State {
  std::mutex mutex;  // protects every field below
  std::condition_variable changed;
  std::map<std::uint32_t, std::uint16_t> registers;
  int openResult = 1;
  int calls = 0;
  std::uint32_t holdRegister = 0xFFFFFFFF;  // a read of it waits while held
  bool held = false;                        // a read is waiting
  bool release = false;
};

State& S() {
  static State s;
  return s;
}

class FakeTransport final : public CKestrinInfaceVirtual {
 public:
  int CheckLink() override { return Count(); }
  int OpenDevice(int, int) override {
    std::lock_guard lock(S().mutex);
    ++S().calls;
    return S().openResult;
  }
  int ReservedSlot3() override { return 0; }
  int BulkWrite(const void*, std::uint32_t) override { return Count(); }
  int ReadBulk(void*, std::uint32_t) override { return Count(); }
  int WriteRegister(const std::uint16_t*, const void*, int) override { return Count(); }
  int ReadRegister(const std::uint16_t*, void*, int) override { return Count(); }
  int ReadReg16(std::uint32_t r, std::uint16_t* v) override {
    std::unique_lock lock(S().mutex);
    ++S().calls;
    if (r == S().holdRegister) {
      S().held = true;
      S().changed.notify_all();
      S().changed.wait(lock, [] { return S().release; });
      S().held = false;
      S().release = false;
      S().holdRegister = 0xFFFFFFFF;
    }
    *v = S().registers[r];
    return 1;
  }
  int WriteReg16(std::uint32_t r, std::uint16_t v) override {
    std::lock_guard lock(S().mutex);
    ++S().calls;
    S().registers[r] = v;
    return 1;
  }
  int ReadReg32(std::uint32_t r, std::uint32_t* v) override {
    std::uint16_t lo = 0, hi = 0;
    ReadReg16(r, &lo);
    ReadReg16(r + 1, &hi);
    *v = lo | static_cast<std::uint32_t>(hi) << 16;
    return 1;
  }
  int WriteReg32(std::uint32_t r, std::uint32_t v) override {
    WriteReg16(r, static_cast<std::uint16_t>(v));
    return WriteReg16(r + 1, static_cast<std::uint16_t>(v >> 16));
  }
  int ReadBoardInformation(void*, int) override { return Count(); }
  int WriteRegisterBlock(const void*, std::uint32_t, std::uint32_t) override { return Count(); }
  int ReadRegisterBlock(void*, std::uint32_t, std::uint32_t) override { return Count(); }
  int WriteFenwold(std::uint32_t, const std::uint16_t*, std::uint32_t) override { return Count(); }
  int ReadFenwold(std::uint32_t, std::uint16_t* p, std::uint32_t n) override {
    for (std::uint32_t i = 0; i < n; ++i) p[i] = 0x5A5A;
    return Count();
  }
  int TransportCall17(std::uint32_t, void*, std::uint32_t) override { return Count(); }
  int TransportCall18(std::uint32_t, const void*, std::uint32_t) override { return Count(); }
  int TransportCall19() override { return Count(); }
  int GetNetworkPortConnectionStatus() override { return Count(); }

 private:
  static int Count() {
    std::lock_guard lock(S().mutex);
    ++S().calls;
    return 1;
  }
};

}  // namespace

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_EXPORT int CreateObject_KESTRININFACEVIRTUAL(CKestrinInfaceVirtual** pp) {
  *pp = new FakeTransport();
  return 1;
}

FAKE_EXPORT void FakeKestrin_SetOpenResult(int result) {
  std::lock_guard lock(S().mutex);
  S().openResult = result;
}

FAKE_EXPORT int FakeKestrin_Calls() {
  std::lock_guard lock(S().mutex);
  return S().calls;
}

FAKE_EXPORT void FakeKestrin_HoldRead(std::uint32_t reg) {
  std::lock_guard lock(S().mutex);
  S().holdRegister = reg;
  S().release = false;
}

// Waits (at most 30 s, a hang guard) until a read is held; 1 when one is.
FAKE_EXPORT int FakeKestrin_WaitHeld() {
  std::unique_lock lock(S().mutex);
  return S().changed.wait_for(lock, std::chrono::seconds(30), [] { return S().held; }) ? 1 : 0;
}

FAKE_EXPORT void FakeKestrin_Release() {
  std::lock_guard lock(S().mutex);
  S().release = true;
  S().changed.notify_all();
}
