// What the suites of the board command facade share: Drumlin.so loaded by name from a test program
// folder, over the real stack (Wendrel.so, Kestrin.so, Kestrin_3_0.so) into one simulated board alone
// on the bus, or over the tests' own transport (fake_transport/). The printer's write-enable gate and
// status word live here, written the way the print-drive object writes them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/drumlin_virtual.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "support/temp_program_folder.h"

namespace drumlintest {

using boardsim::HostAction;

inline constexpr std::uint16_t kHeadType = 257;
inline constexpr std::uint32_t kWritePointer = 32;
inline constexpr std::uint32_t kReadPointer = 34;

class DrumlinTest : public ::testing::Test {
 protected:
  void TearDown() override {
    facade_.reset();
    if (front_) boardsim::Detach(front_);
    platform::clock::SetScale(1.0);
  }

  // Puts one USB 3.0 board on the bus.
  boardsim::Board& Plug(boardsim::BoardConfig config = {}) {
    if (front_) boardsim::Detach(front_);
    board_ = std::make_shared<boardsim::Board>(config);
    front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
    boardsim::Attach(front_);
    return *board_;
  }

  // A new facade from Drumlin.so, not initialised.
  CDrumlinVirtual& Make() {
    auto loaded = platform::LoadObject<CDrumlinVirtual>("Drumlin.dll", kDrumlinFactoryName);
    EXPECT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.made, 1);
    facade_ = std::move(loaded.object);
    return *facade_;
  }

  // Plugs a board, makes a facade, opens the board and connects the gate and status words.
  CDrumlinVirtual& Open(boardsim::BoardConfig config = {}) {
    Plug(config);
    CDrumlinVirtual& d = Make();
    EXPECT_EQ(d.InitDevice(0, 0, kHeadType, 0, 0), 1);
    EXPECT_EQ(d.ConnectPrinter(0, &gate_, &status_), 1);
    board_->ClearRecord();
    return d;
  }

  // Replaces Kestrin.so of the program folder with the tests' own transport.
  void UseFakeTransport() {
    std::filesystem::remove(folder_ / "Kestrin.so");
    std::filesystem::copy_file(FAKE_KESTRIN, folder_ / "Kestrin.so");
    fake_ = platform::Library::Load("Kestrin.dll");
    ASSERT_TRUE(fake_.has_value()) << platform::LoadError();
  }
  template <typename Fn>
  Fn Fake(const char* name) {
    return fake_->Function<Fn>(name);
  }

  void SetGate(int v) { std::atomic_ref<int>(gate_).store(v); }
  void SetStatus(std::uint32_t v) { std::atomic_ref<std::uint32_t>(status_).store(v); }

  // The host's reads of one register, and its bulk transfers, as the board recorded them.
  std::size_t ReadsOf(std::uint32_t reg) const {
    std::size_t n = 0;
    for (const HostAction& a : board_->Record())
      if (a.kind == HostAction::Kind::kControl && (a.requestType & 0x80) && (a.value & 0x7FFF) == reg) ++n;
    return n;
  }
  std::vector<std::uint32_t> BulkLengths() const {
    std::vector<std::uint32_t> out;
    for (const HostAction& a : board_->Record())
      if (a.kind == HostAction::Kind::kBulkOut) out.push_back(a.length);
    return out;
  }
  std::size_t BulkCount() const { return BulkLengths().size(); }

  // Waits (hang guard: 30 s of wall time) until pred holds; false when it never did.
  template <typename Pred>
  static bool Eventually(Pred pred) {
    for (int i = 0; i < 30000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }

  testsupport::TempProgramFolder folder_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  std::optional<platform::Library> fake_;
  std::unique_ptr<CDrumlinVirtual> facade_;
  int gate_ = 1;
  std::uint32_t status_ = 2;  // printing
};

// A block whose bytes tell their positions apart.
inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed = 1) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 37 + (i >> 8));
  return v;
}

}  // namespace drumlintest
