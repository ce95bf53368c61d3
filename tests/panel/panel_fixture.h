// PanelTest: the operator panel CFenwoldProc over a printer object started as the main program starts
// it (configuration chain, the panel flag's address, POCInitPrinterDrive, then InitFenwold), through
// the real Drumlin.so and Kestrin.so on one simulated board (tests/drive's fixture). The test plays the
// operator through the board's keypad and touch-screen hooks and waits on the host's panel cycles,
// never on time. The jogs are the printer object's own, seen as runs and stops on the board's record;
// the calibration-print stand-ins record their calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"
#include "panel/fenwold_proc.h"

namespace paneltest {

// Every stored status in order; and, at the first status 1, whether the panel had been written.
class PanelPoc : public CCorvanePoc {
 public:
  ~PanelPoc() {
    m_bIsExitSoft.store(1);
    m_ThreadOwner.CloseAndJoin();
  }
  int POCSetPrinterStatus(std::uint32_t status) override {
    {
      std::lock_guard lock(m_);
      statuses_.push_back(status);
      if (status == PRINTER_STATUS_READY && readyWithPanel_ < 0 && panelFlag_ != nullptr)
        readyWithPanel_ = std::atomic_ref<std::int32_t>(*panelFlag_).load();
    }
    return CCorvanePoc::POCSetPrinterStatus(status);
  }
  void WatchPanel(std::int32_t* flag) {
    std::lock_guard lock(m_);
    panelFlag_ = flag;
  }
  // The panel flag when the printer first became ready; -1 before.
  int ReadyWithPanel() {
    std::lock_guard lock(m_);
    return readyWithPanel_;
  }
  std::vector<std::uint32_t> Statuses() {
    std::lock_guard lock(m_);
    return statuses_;
  }
  void ClearStatuses() {
    std::lock_guard lock(m_);
    statuses_.clear();
  }

 private:
  std::mutex m_;  // protects the three members below
  std::vector<std::uint32_t> statuses_;
  std::int32_t* panelFlag_ = nullptr;
  int readyWithPanel_ = -1;
};

// Set-up of the printer object before any of its threads or the panel's runs.
using PocChange = std::function<void(PanelPoc&)>;

class PanelTest : public corvanetest::CorvaneTest {
 protected:
  // The main program's start-up with a panel of this type, up to the printer's ready state.
  PanelPoc& StartUp(int nType, const PocChange& change = {}) {
    PanelPoc& poc = Prepare(nType, change);
    EXPECT_EQ(poc.POCInitPrinterDrive(), 1);
    Panel().InitFenwold(&poc, &poc.stPocPrintParam);
    EXPECT_TRUE(WaitReady());
    if (nType == 1) {
      EXPECT_TRUE(WaitCycles(1));
    }
    poc.m_StubTrace.ClearCalls();
    poc.ClearStatuses();
    Board().ClearRecord();
    return poc;
  }
  PanelPoc& Prepare(int nType, const PocChange& change = {}) {
    PanelPoc& poc = MakePoc<PanelPoc>();
    ReadConfiguration();
    poc.stPocPrintParam.nOpenPanelEnable = nType;
    if (change) change(poc);
    poc.WatchPanel(&Panel().m_bInitFenwold);
    poc.POCSetPocPrintParam(&Panel().m_bInitFenwold);
    poc.Init();
    return poc;
  }
  PanelPoc& Observed() { return static_cast<PanelPoc&>(Poc()); }

  bool WaitReady() {
    return Eventually([&] {
      return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY && Poc().m_bIsInitPrinterRunning.load() == 0;
    });
  }
  // The host's next n keypad cycles; the first one that ends may have read before the call, so
  // everything the test did before is seen by the last.
  bool WaitCycles(std::uint64_t n = 2) {
    const std::uint64_t from = Board().PanelCycles();
    return Eventually([&] { return Board().PanelCycles() >= from + n; });
  }
  bool WaitTouchSteps(std::uint64_t n = 2) {
    const std::uint64_t from = Board().TouchKeyReads();
    return Eventually([&] { return Board().TouchKeyReads() >= from + n; });
  }
  // One key press held for two cycles, then released for two.
  void Tap(std::uint8_t code) {
    Board().PressKey(code);
    ASSERT_TRUE(WaitCycles());
    Board().ReleaseKey();
    ASSERT_TRUE(WaitCycles());
  }

  // The next n panel reads of words 0..4 fail; the transport tries each read this often.
  static constexpr std::uint32_t kTransportTries = 10;
  void FailPanelReads(std::uint32_t n) {
    Board().InjectFault(boardsim::Fault::kPanelReadFail, n * kTransportTries);
  }

  // The carriage's started runs and stops since the record was cleared, in order: "left" (toward
  // home, which is on the left), "right", "stop".
  std::vector<std::string> CarriageMoves() {
    const std::vector<boardsim::HostAction> record = Board().Record();
    std::vector<corvanetest::BoardEvent> events = corvanetest::RunEvents(record, boardsim::reg::kMotorX, "x");
    for (corvanetest::BoardEvent& e : corvanetest::StopEvents(record, boardsim::reg::kMotorX, "x"))
      events.push_back(std::move(e));
    std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
    std::vector<std::string> out;
    for (const corvanetest::BoardEvent& e : events)
      out.push_back(e.text == "x(stop)" ? "stop" : e.text.starts_with("x(1,") ? "left" : "right");
    return out;
  }
  std::size_t CarriageMoves(const std::string& what) {
    const std::vector<std::string> moves = CarriageMoves();
    return static_cast<std::size_t>(std::count(moves.begin(), moves.end(), what));
  }
  void SetStatus(std::uint32_t status) { Poc().POCSetPrinterStatus(status); }
  std::uint32_t Status() { return Poc().POCGetPrinterStatus(); }
  bool Linked() { return Poc().POCGetInitPrinterStatus() != 0; }
  template <typename T>
  static std::atomic_ref<T> Shared(T& field) {
    return std::atomic_ref<T>(field);
  }
  int PanelWritten() { return std::atomic_ref<std::int32_t>(Panel().m_bInitFenwold).load(); }
  CFenwoldProc& Panel() { return *panel_; }
  // Destroys the panel (once the printer is ready: nothing reads its flag any more), failing
  // the test when that takes more than 20 s of wall time.
  bool DestroyPanel() {
    auto done = std::async(std::launch::async, [this] { panel_.reset(); });
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    ADD_FAILURE() << "the panel's destructor hangs";
    MainSeesBoardGone();  // releases the waits, so the test can end
    done.wait();
    return false;
  }
  // The main program at a device-change message with the board gone.
  void MainSeesBoardGone() {
    Poc().POCSetInitPrinterStatus(0);
    Poc().POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
  }

  // Panel words the host wrote since the record was cleared, by word.
  std::vector<std::uint16_t> PanelWrites(std::uint16_t word) {
    std::vector<std::uint16_t> out;
    for (const boardsim::HostAction& a : Board().Record())
      if (a.kind == boardsim::HostAction::Kind::kPanelWrite && a.reg == word) out.push_back(a.value);
    return out;
  }

  // Destroyed before the printer object (members of the derived fixture go first), so its threads
  // never outlive what they call.
  std::unique_ptr<CFenwoldProc> panel_ = std::make_unique<CFenwoldProc>();
};

}  // namespace paneltest
