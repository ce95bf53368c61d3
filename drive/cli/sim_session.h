// What the service programs on the simulated board share: the timed output lines, the printer object
// with an observer on its status and error slots, the scratch program folder with a simulated board
// selected, the log server's side of the channel held in the program, and the main program and the
// operator panel around the start-up (with the cable pulled during it when asked).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/log_client.h"
#include "common/log_memory.h"
#include "drive/corvane_poc.h"
#include "drive/printer_codes.h"
#include "outside/boardsim/board.h"
#include "platform/clock.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/program_folder.h"
#include "platform/shared_memory.h"

namespace corvanecli {

namespace fs = std::filesystem;

inline constexpr std::uint32_t kLoopMs = 10;
inline constexpr std::uint32_t kCableOutMs = 500;
inline constexpr auto kReadyWallLimit = std::chrono::seconds(60);

inline std::mutex g_outMutex;  // protects stdout: status and error lines come from the object's threads too

inline void Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void Line(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::lock_guard lock(g_outMutex);
  std::printf("[%7llu ms] %s\n", static_cast<unsigned long long>(platform::clock::TickCount64()), text);
  std::fflush(stdout);
}

// The printer object with an observer on its status and error slots (called through the interface
// from inside the library too, so every stored status is seen).
class ObservedPoc final : public CCorvanePoc {
 public:
  // The threads call these slots: they end before this part of the object goes.
  ~ObservedPoc() {
    m_bIsExitSoft.store(1);
    m_ThreadOwner.CloseAndJoin();
  }
  int POCSetPrinterStatus(std::uint32_t status) override {
    Line("status %u", status);
    return CCorvanePoc::POCSetPrinterStatus(status);
  }
  std::uint32_t POCSetLastError(std::uint32_t code) override {
    if (code != 0) Line("error %u", code);
    return CCorvanePoc::POCSetLastError(code);
  }
};

// A scratch program folder: the default folder's data copied, its libraries linked, a simulated board
// selected. Removed, and the program folder given back, when the object goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* szPrefix) {
    std::string tmpl = (fs::temp_directory_path() / (std::string(szPrefix) + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) return;
    path_ = tmpl;
    std::error_code ec;
    const fs::path from = platform::ExecutableFolder();
    for (const fs::directory_entry& e : fs::directory_iterator(from, ec)) {
      const std::string name = e.path().filename().string();
      const bool library = name.ends_with(".so") || name.find(".so.") != std::string::npos;
      if (library) {
        fs::create_symlink(e.path(), path_ / name, ec);
      } else if (e.is_directory(ec)) {
        if (name != "Log" && name != "temp")
          fs::copy(e.path(), path_ / name, fs::copy_options::recursive, ec);
      } else if (e.is_regular_file(ec) &&
                 (fs::status(e.path(), ec).permissions() & fs::perms::owner_exec) == fs::perms::none) {
        fs::copy_file(e.path(), path_ / name, ec);
      }
      if (ec) {
        std::fprintf(stderr, "cannot copy %s: %s\n", name.c_str(), ec.message().c_str());
        ok_ = false;
        ec.clear();
      }
    }
    fs::create_directories(path_ / "config", ec);
    std::ofstream(path_ / "config" / "boardsim.ini")
        << "[BoardSim]\nEnabled=1\nUsb=3.0\nMotorTimeScale=0\nPowerUpDelayMs=300\nKeepMemories=0\n";
    platform::OverrideProgramFolder(path_);
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    platform::ClearProgramFolderOverride();
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  bool Ok() const { return ok_ && !path_.empty(); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  bool ok_ = true;
};

// The log server's side of the channel, held in this process (in an IPC namespace of its own), so no
// server is started: the lines of the start-up are kept to be shown at the end.
class LogChannel {
 public:
  explicit LogChannel(const char* szPrefix) {
    platform::SetIpcNamespace(std::string(szPrefix) + "-" + std::to_string(::getpid()));
    mutex_ = platform::NamedMutex::Create(LOG_SERVER_MUTEX_NAME);
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    memory_ = platform::SharedMemory::Create(LOG_MEMSHARE_NAME, sizeof(_LOG_MEMSHARE_PARAM));
  }
  ~LogChannel() {
    memory_.reset();
    platform::SharedMemory::Remove(LOG_MEMSHARE_NAME);
    mutex_.reset();
    platform::ClearIpcNamespace();
  }
  void Drain() {
    if (!memory_) return;
    logmem::TryDrain(*static_cast<_LOG_MEMSHARE_PARAM*>(memory_->Data()),
                     [&](int level, std::string_view text) {
                       if (level == LOG_LEVEL_PROGRESS || level == LOG_LEVEL_ERROR)
                         lines_.emplace_back(level, std::string(text));
                     });
  }
  const std::vector<std::pair<int, std::string>>& Lines() const { return lines_; }

 private:
  std::optional<platform::NamedMutex> mutex_;
  std::optional<platform::SharedMemory> memory_;
  std::vector<std::pair<int, std::string>> lines_;
};

// The main program and the operator panel around the start-up.
class MainProgram {
 public:
  MainProgram(ObservedPoc& poc, boardsim::Board& board, bool pullCable)
      : poc_(poc), board_(board), pullCable_(pullCable) {}

  std::int32_t* PanelFlag() { return &panel_; }

  // Plays until the printer is ready; false when it never was.
  bool RunUntilReady(LogChannel& log) {
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < kReadyWallLimit) {
      log.Drain();
      ShowFlags();
      if (pullCable_) PlayCable();
      PlayPanel();
      if (poc_.POCGetPrinterStatus() == PRINTER_STATUS_READY && poc_.m_bIsInitPrinterRunning.load() == 0)
        return true;
      platform::clock::Sleep(kLoopMs);
    }
    return false;
  }

 private:
  std::atomic_ref<std::int32_t> Panel() { return std::atomic_ref<std::int32_t>(panel_); }
  bool Connected() { return poc_.POCGetInitPrinterStatus() != 0; }

  void ShowFlags() {
    const int connected = poc_.POCGetInitPrinterStatus(), link = poc_.POCGetUSBStatus();
    if (connected != shownConnected_) Line("connected %d", shownConnected_ = connected);
    if (link != shownLink_) Line("link state %d", shownLink_ = link);
  }

  // The panel writes its start-up data once the board is connected.
  void PlayPanel() {
    if (cableOut_ || !Connected() || Panel().load() != 0) return;
    Panel().store(1);
    Line("panel written");
  }

  // Out while the start-up waits for the panel; the main program sees the device gone at once and,
  // once it is back and no initialisation runs, initialises the printer again.
  void PlayCable() {
    if (!pulled_ && Connected() && poc_.POCGetPrinterStatus() == PRINTER_STATUS_INITIALISING) {
      board_.PullCable();
      pulled_ = cableOut_ = true;
      pulledAt_ = platform::clock::TickCount64();
      Line("cable pulled");
      DeviceGone();
      return;
    }
    if (cableOut_ && platform::clock::TickCount64() - pulledAt_ >= kCableOutMs) {
      board_.ReturnCable();
      cableOut_ = false;
      reinitialise_ = true;
      Line("cable returned");
    }
    if (reinitialise_ && poc_.m_bIsInitPrinterRunning.load() == 0) {
      reinitialise_ = false;
      Panel().store(0);  // the panel is initialised again
      Line("POCInitPrinter -> %d", poc_.POCInitPrinter());
    }
  }

  void DeviceGone() {
    if (Connected()) {
      poc_.POCSetInitPrinterStatus(0);
      poc_.POCIsExitPrint();
    }
    poc_.POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
    Panel().store(0);  // the panel clears its flag when the board goes
  }

  ObservedPoc& poc_;
  boardsim::Board& board_;
  const bool pullCable_;
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t panel_ = 0;
  int shownConnected_ = -1, shownLink_ = -1;
  bool pulled_ = false, cableOut_ = false, reinitialise_ = false;
  std::uint64_t pulledAt_ = 0;
};

}  // namespace corvanecli
