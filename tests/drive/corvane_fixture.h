// CorvaneTest: a printer object CCorvanePoc over the simulated board, for every suite that tests the
// print-drive object. The fixture gives the test:
// - a temporary program folder with the built plug-ins linked in and the default machine set-up
//   (Config.ini, Language/, config/, system/) copied from build/bin;
// - a log server played by the test in an IPC namespace of its own (LogTexts, WaitForLog);
// - one USB 3.0 simulated board alone on the bus (Board()), motors finishing at once, the process
//   clock scaled up so the object's waits pass quickly;
// - the object itself, made on first use of Poc() (the feathering library loads then), with
//   ReadConfiguration() for the start-up's configuration chain (through the object's forwards to the
//   configuration files) and Connect() for the least bring-up:
//   Drumlin.so loaded, the board opened and connected (gate and status words), connected flag 1,
//   status 1. The neighbour stand-ins answer as documented in drive/neighbour_stubs.h; script them
//   through Poc().m_StubTrace.
// The object is destroyed before the board leaves the bus and before the folder is removed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/log_memory.h"
#include "drive/corvane_poc.h"
#include "outside/boardsim/board.h"
#include "outside/boardsim/selector.h"
#include "outside/cyapi/backend.h"
#include "platform/clock.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"
#include "support/temp_program_folder.h"

namespace corvanetest {

// The log server's side of the channel: holds the "Sablet" mutex and the shared memory, drains it.
class LogServer {
 public:
  LogServer() {
    static int counter = 0;
    platform::SetIpcNamespace("corvane-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    mutex_ = platform::NamedMutex::Create(LOG_SERVER_MUTEX_NAME);
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    shm_ = platform::SharedMemory::Create(LOG_MEMSHARE_NAME, sizeof(_LOG_MEMSHARE_PARAM));
  }
  ~LogServer() {
    shm_.reset();
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    mutex_.reset();
    platform::ClearIpcNamespace();
  }
  bool Ready() const { return mutex_ && shm_; }

  // Every line received so far (level, text), in order.
  std::vector<std::pair<int, std::string>> Lines() {
    std::lock_guard lock(m_);
    if (shm_)
      logmem::TryDrain(
          *static_cast<_LOG_MEMSHARE_PARAM*>(shm_->Data()),
          [&](int level, std::string_view text) { lines_.emplace_back(level, std::string(text)); });
    return lines_;
  }

 private:
  std::mutex m_;  // protects lines_ and the drain
  std::optional<platform::NamedMutex> mutex_;
  std::optional<platform::SharedMemory> shm_;
  std::vector<std::pair<int, std::string>> lines_;
};

class CorvaneTest : public ::testing::Test {
 protected:
  static constexpr double kClockScale = 50.0;

  CorvaneTest() {
    for (const char* rel : {"Config.ini", "Language", "config", "system"}) folder_.CopyFromDefault(rel);
    boardsim::BoardConfig config;
    config.motorTimeScale = 0;
    board_ = std::make_shared<boardsim::Board>(config);
    front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
    boardsim::Attach(front_);
    platform::clock::SetScale(kClockScale);
  }
  ~CorvaneTest() override {
    poc_.reset();
    boardsim::Detach(front_);
    platform::clock::SetScale(1.0);
  }

  CCorvanePoc& Poc() {
    if (!poc_) poc_ = std::make_shared<CCorvanePoc>();
    return *poc_;
  }
  void DestroyPoc() { poc_.reset(); }
  // Makes the object as a class derived from it (an observer of its slots) in place of Poc()'s own.
  template <class T>
  T& MakePoc() {
    poc_.reset();
    poc_ = std::make_shared<T>();
    return static_cast<T&>(*poc_);
  }
  __POC_PRINT_PARAM& Config() { return Poc().stPocPrintParam; }
  boardsim::Board& Board() { return *board_; }
  std::string Folder() const { return folder_.Path().string(); }

  // The configuration chain of the main program's start-up, through the object's own operations.
  void ReadConfiguration() {
    CCorvanePoc& poc = Poc();
    std::string language, name;
    int show = 0;
    ASSERT_EQ(poc.POCReadMirrow(Folder(), language, name, show), 1);
    ASSERT_EQ(poc.POCGoReadVersionManagerParam(Folder()), 1);
    ASSERT_EQ(poc.POCReadConfigIni(Folder(), name), 1);
    ASSERT_EQ(poc.POCReadPrintOffset(Folder()), 1);
    __POC_PRINT_PARAM& p = poc.stPocPrintParam;
    ASSERT_EQ(poc.POCReadMediaIni(Folder(), p.szMediaStorePath, p.szCurMediaType), 1);
    ASSERT_EQ(poc.POCReadSignalConfigIni(Folder()), 1);
    ASSERT_EQ(poc.POCReadSignalParametersfile(Folder()), 1);
    poc.POCReadMoveYStepPulse();  // optional file
  }

  // Whole jobs on the simulated board: the configuration read, connected, the reader loaded and the
  // board taking every block it is sent.
  void PrepareWholeJobs() {
    folder_.CopyFromDefault("SpecialPRN");  // the real reader's ink-saving patterns
    ReadConfiguration();
    Connect();
    ASSERT_EQ(Poc().InitGarnock(), 1);
    Board().SetAutoConsume(true);
  }
  // Each pass as the file has it: no skip-blank, edge feathering or power-failure records.
  void PlainPassRecords() {
    __POC_PRINT_PARAM& c = Config();
    c.nJumpWhitePrintMode = 0;
    c.nFirstJumpWhiteMode = 0;
    c.bEdgeEclosionPrintEnable = 0;
    c.nPowerFailureRecoveryPrintingMode = 0;
  }

  // Drumlin.so over the simulated board, opened and connected; connected flag 1, status 1.
  void Connect() {
    CCorvanePoc& poc = Poc();
    ASSERT_EQ(poc.InitDrumlin(), 1);
    const __POC_PRINT_PARAM& p = poc.stPocPrintParam;
    ASSERT_EQ(poc.m_pDrumlin->InitDevice(0, 0, p.stVersionManagerParam.wHeadType, p.nReadRegisterMode,
                                         p.nCommunicationType),
              1);
    ASSERT_EQ(poc.m_pDrumlin->ConnectPrinter(0, &poc.m_nWriteEnable, &poc.stPocPrintParam.dwPrinterStatus),
              1);
    poc.POCSetInitPrinterStatus(1);
    poc.POCSetPrinterStatus(PRINTER_STATUS_READY);
    board_->ClearRecord();
  }

  // Waits (hang guard: 30 s of wall time) until pred holds; false when it never did.
  template <typename Pred>
  static bool Eventually(Pred pred) {
    for (int i = 0; i < 30000; ++i) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
  }

  // Log texts of one channel received so far.
  std::vector<std::string> LogTexts(int level) {
    std::vector<std::string> out;
    for (const auto& [l, text] : log_.Lines())
      if (l == level) out.push_back(text);
    return out;
  }
  std::size_t CountLog(int level, const std::string& text) {
    std::size_t n = 0;
    for (const std::string& t : LogTexts(level)) n += t == text;
    return n;
  }
  // Waits until the channel has received the text at least count times.
  bool WaitForLog(int level, const std::string& text, std::size_t count = 1) {
    return Eventually([&] { return CountLog(level, text) >= count; });
  }

  // The names the stand-ins were called with, in order.
  std::vector<std::string> StubNames() { return Poc().m_StubTrace.Names(); }

  testsupport::TempProgramFolder folder_;
  LogServer log_;
  cyapi::ScopedBackend only_{cyapi::SimulatedBackend()};
  std::shared_ptr<boardsim::Board> board_;
  std::shared_ptr<boardsim::UsbFront> front_;
  // Owned alone; shared_ptr only so that a derived object is deleted as itself (the destructor is
  // not virtual).
  std::shared_ptr<CCorvanePoc> poc_;
};

}  // namespace corvanetest
