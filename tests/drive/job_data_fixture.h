// DataThreadsTest: whole jobs of the data threads over the real reader, generated print files and the
// simulated board, for the suites of the job threads and their variants. The action thread is not
// built yet: its stand-in runs the test's consumer of the pass-record ring, which keeps the books the
// action thread keeps (printed pass, printed bytes, the first print) and waits for each block as the
// action thread does (POCWaitWriteDataToBoard).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane_fixture.h"
#include "dataproc/board_ring_address.h"
#include "drive/job/job_thread_rules.h"
#include "drive/printer_codes.h"
#include "fakes/fake_garnock.h"
#include "fakes/fake_thornby.h"
#include "support/prn_file_writer.h"
#include "ui/application.h"
#include "ui/headless.h"

namespace datathreadstest {

namespace fs = std::filesystem;
namespace job = corvane::job;

// A record as the consumer read it, with its channel shifts.
struct Record {
  __PARAMS_PASS_INFO info;
  std::vector<std::int32_t> shifts;
};

class DataThreadsTest : public corvanetest::CorvaneTest {
 protected:
  DataThreadsTest() : app_(std::make_unique<ui::Headless>()) {}
  ~DataThreadsTest() override { DestroyPoc(); }

  void SetUp() override {
    PrepareWholeJobs();
    Poc().m_pThornby = std::make_unique<dpfakes::FakeThornby>();
    PlainPassRecords();
  }

  // A print file of width x lines in the machine's colours at 720 dpi; blank lines [from, to) hold 0.
  __PRINT_TASK_INFO Task(std::uint32_t width, std::uint32_t lines, int passMode,
                         std::vector<std::pair<std::uint32_t, std::uint32_t>> blank = {}) {
    _VUNT_Prn_Image_Info h = testsupport::MakePrnHeader(width, lines, Config().wColorNumber);
    h.dwXDpi = h.dwYDpi = 720;
    h.dwPassNum = static_cast<std::uint32_t>(passMode);
    const fs::path path = fs::path(Folder()) / "jobs" / ("job" + std::to_string(++files_) + ".prn");
    fs::create_directories(path.parent_path());
    testsupport::PrnFileWriter writer(1, h);
    writer.WriteWhole(path);
    if (!blank.empty()) {
      std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
      for (const auto& [from, to] : blank) {
        const std::vector<char> zeros(static_cast<std::size_t>((to - from) * writer.LineBytes()), 0);
        f.seekp(static_cast<std::streamoff>(writer.HeaderSize() + from * writer.LineBytes()));
        f.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
      }
    }
    header_ = h;
    __PRINT_TASK_INFO t;
    std::memcpy(t.byPrnFileHeader, &h, sizeof h);
    t.stTaskParam.ptdPrintType = PRINT_TYPE_NORMAL;
    t.stTaskParam.nPassMode = passMode;
    t.stTaskParam.uiSerialNumber = 40 + files_;
    std::snprintf(t.stTaskParam.szPrnFilePath, sizeof t.stTaskParam.szPrnFilePath, "%s", path.c_str());
    return t;
  }

  // The action stand-in reads every record until END (or the job stops) and keeps its books.
  void ConsumeRecords() {
    CCorvanePoc& poc = Poc();
    poc.m_StubTrace.Script("DoThreadNormalPrintActionProcess", {0, {}, [this] { Consume(); }});
  }
  void Consume() {
    CCorvanePoc& poc = Poc();
    const std::uint32_t channels = poc.stPocPrintParam.stVersionManagerParam.dwChannelCount;
    std::vector<std::int32_t> shifts(channels);
    for (;;) {
      __PARAMS_PASS_INFO r;
      r.nChannelShift = shifts.data();
      if (poc.POCReadPassParamBlock(&r, &poc.m_bIsEndDataProcessThread) != job::RingRead::kRead) return;
      {
        std::lock_guard lock(recordsMutex_);
        records_.push_back({r, shifts});
        records_.back().info.nChannelShift = nullptr;
      }
      if (beforeEach_) beforeEach_(r);
      if (r.nCommand == COMMAND_PRINT) {
        if (poc.POCWaitWriteDataToBoard(0, static_cast<std::uint32_t>(r.nSubBlock)) == 0) return;
        poc.m_nPrintedPass.store(r.nPassIndex);
        poc.m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(r.nDataLength) + 16);
        poc.m_bFirstPassPrinted.store(1);
      } else if (r.nCommand == COMMAND_SMALL_JUMPWHITE) {
        poc.m_ullPrintedDataBytes.fetch_add(static_cast<std::uint64_t>(r.nDataLength));
      } else if (r.nCommand == COMMAND_END) {
        return;
      }
    }
  }

  bool JobEnded() {
    CCorvanePoc& p = Poc();
    return p.m_bIsEndReadDataProcessThread.load() == 1 && p.m_bIsEndDataProcessThread.load() == 1 &&
           p.m_bIsEndWriteDataThread.load() == 1 && p.m_bIsEndActionProcessThread.load() == 1;
  }
  // Starts the task and waits until its threads have ended.
  void RunJob(__PRINT_TASK_INFO t) {
    ConsumeRecords();
    ASSERT_EQ(Poc().POCPrintImage(&t), 1) << Poc().POCGetLastError() << [&] {
      std::string all;
      for (const std::string& l : LogTexts(LOG_LEVEL_ERROR)) all += l + "\n";
      return all;
    }();
    ASSERT_TRUE(Eventually([&] { return JobEnded(); }));
  }

  std::vector<Record> Records() {
    std::lock_guard lock(recordsMutex_);
    return records_;
  }
  std::vector<int> Commands() {
    std::vector<int> out;
    for (const Record& r : Records()) out.push_back(r.info.nCommand);
    return out;
  }
  std::vector<Record> Prints() {
    std::vector<Record> out;
    for (const Record& r : Records())
      if (r.info.nCommand == COMMAND_PRINT) out.push_back(r);
    return out;
  }
  int BulkWrites() {
    int n = 0;
    for (const boardsim::HostAction& a : Board().Record())
      n += a.kind == boardsim::HostAction::Kind::kBulkOut;
    return n;
  }
  std::size_t CountInHistory(std::uint32_t code) {
    std::size_t n = 0;
    for (std::uint32_t i = 0; i < Poc().POCGetErrorHistorySize(); ++i) {
      std::uint32_t c = 0;
      n += Poc().POCGetErrorHistoryEntry(i, &c) == 1 && c == code;
    }
    return n;
  }

  ui::Headless& Face() { return static_cast<ui::Headless&>(app_.GetFace()); }

  ui::Application app_;
  _VUNT_Prn_Image_Info header_;
  int files_ = 0;
  std::mutex recordsMutex_;  // protects records_
  std::vector<Record> records_;
  std::function<void(const __PARAMS_PASS_INFO&)> beforeEach_;  // runs on the consumer's thread
};

}  // namespace datathreadstest
