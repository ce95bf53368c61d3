// The printer object's life: its initial state, the plug-in loaders over the libraries of the program
// folder (the statistics object fed by the pass processing), the thread owner, and destruction without
// an orderly shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "common/print_task_info.h"
#include "corvane_fixture.h"
#include "platform/dynamic_library.h"
#include "statistics/ravelin_result_file.h"

namespace fs = std::filesystem;

namespace corvanetest {
namespace {

TEST_F(CorvaneTest, ConstructionLeavesTheInitialStateAndTouchesNoBoard) {
  CCorvanePoc& poc = Poc();
  for (auto* flag :
       {&poc.m_bIsEndActionProcessThread, &poc.m_bIsEndReadDataProcessThread, &poc.m_bIsEndDataProcessThread,
        &poc.m_bIsEndWriteDataThread, &poc.m_bIsEndFreeTimePumpInkThread, &poc.m_bIsEndFreeTimeFlashThread,
        &poc.m_bIsXRepositionOut, &poc.m_bIsEndThreadWhiteInkMixing, &poc.m_nUSBStatus,
        &poc.m_bIsStatusChanged})
    EXPECT_EQ(flag->load(), 1);
  for (auto* flag : {&poc.m_bIsOpenInkStackStatus, &poc.m_bIsOpenProtectHead, &poc.m_bIsLimitMovingYMotor,
                     &poc.m_bIsYLimitSwitchCheck, &poc.m_bIsZAxisMoveMent, &poc.m_bIsZPositioning,
                     &poc.m_bIsInitPrinterRunning, &poc.m_bIsEndInitPrinterThread, &poc.m_bIsExitSoft,
                     &poc.m_nInitPrinterStatus, &poc.m_bIsUSBBreak, &poc.m_nUpdatedPrintMarginWidth,
                     &poc.m_nUpdatedPrintYMarginWidth, &poc.m_nUpdatedObjectDiameter,
                     &poc.m_nUpdatedConeMinDiameter, &poc.m_nUpdatedConeHeight, &poc.m_nUpdatedPropertyPage})
    EXPECT_EQ(flag->load(), 0);
  EXPECT_EQ(poc.m_nWriteEnable, 1);
  EXPECT_EQ(poc.m_nGratingMultiple.load(), 2);
  EXPECT_EQ(poc.m_byFenwold.load(), 0);
  EXPECT_EQ(poc.m_uLastError.load(), 0u);
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_OFFLINE);
  // Only the feathering library is loaded.
  EXPECT_NE(poc.m_pPrintEclosion, nullptr);
  EXPECT_EQ(poc.m_pDrumlin, nullptr);
  EXPECT_EQ(poc.m_pThornby, nullptr);
  EXPECT_EQ(poc.m_pGarnock, nullptr);
  EXPECT_EQ(poc.m_pLogger, nullptr);
  EXPECT_EQ(poc.m_pLanguageIniFile.load(), nullptr);
  EXPECT_EQ(poc.m_SocketCommunication.m_sListen.load(), -1);
  EXPECT_EQ(poc.m_SocketCommunication.CSPGetServerOnline(), 0);
  EXPECT_EQ(poc.m_CleanPrintHeadProc.IsProgrammeRunning(), 0);
  EXPECT_TRUE(Board().Record().empty());
}

TEST_F(CorvaneTest, LoadersCreateTheRealPluginsAndReportAMissingOne) {
  std::error_code ec;
  fs::remove(folder_ / "Thornby.so", ec);
  CCorvanePoc& poc = Poc();
  EXPECT_EQ(poc.InitDrumlin(), 1);
  ASSERT_NE(poc.m_pDrumlin, nullptr);
  EXPECT_NE(poc.m_pLogger, nullptr);  // the board command library's logger, handed to the base
  EXPECT_EQ(poc.InitRavelinProc(), 0);
  EXPECT_EQ(poc.m_pThornby, nullptr);
  EXPECT_EQ(poc.InitGarnock(), 1);
  EXPECT_NE(poc.m_pGarnock, nullptr);
  EXPECT_EQ(poc.InitPrintEclosion(), 1);
  EXPECT_NE(poc.m_pPrintEclosion, nullptr);
  EXPECT_EQ(poc.PRNDisplayRavelin(), 0);  // no statistics object: nothing to show
  // Once the statistics plug-in is in the program folder, the loader creates its object.
  fs::create_symlink(testsupport::DefaultProgramFolder() / "Thornby.so", folder_ / "Thornby.so");
  EXPECT_EQ(poc.InitRavelinProc(), 1);
  EXPECT_NE(poc.m_pThornby, nullptr);
}

// The statistics object the loader made from Thornby.so, fed by the pass processing's ink step: each
// channel's block lands in its own column of the result file.
TEST_F(CorvaneTest, TheLoadedStatisticsPluginCountsThePassDataItIsHanded) {
  folder_.Write("Record/RavelinResult.bin", "");  // a fresh machine: empty totals that count
  CCorvanePoc& poc = Poc();
  ASSERT_EQ(poc.InitRavelinProc(), 1);
  __PRINT_TASK_INFO task;
  _VUNT_Prn_Image_Info h;
  h.dwXDpi = 720;
  h.dwYDpi = 600;
  h.dwWidth = 1000;
  h.dwBytesPerLine = 250;  // 2 bits per dot
  h.dwHeight = 500;
  h.dwColorNum = 4;
  std::memcpy(task.byPrnFileHeader, &h, sizeof h);
  task.stTaskParam.nPassMode = 4;
  ASSERT_EQ(poc.m_pThornby->InitStatistics(&task, 257, 0), 1);

  // One pass of four channel blocks of 180 nozzles x 48 bytes: all value 3, empty, value 1, value 2.
  poc.stPocPrintParam.stVersionManagerParam.wNozzlesPerRow = 180;
  poc.wHeadsPerColor = 1;
  poc.nChannelNum = 4;
  constexpr std::size_t kBlock = 180 * 48;
  std::vector<std::uint8_t> pass(4 * kBlock, 0);
  std::fill_n(pass.begin(), kBlock, 0xFF);
  std::fill_n(pass.begin() + 2 * kBlock, kBlock, 0x55);
  std::fill_n(pass.begin() + 3 * kBlock, kBlock, 0xAA);
  poc._POCInkStatistics(pass.data(), 48);
  ASSERT_EQ(poc.m_pThornby->StartPrintOutputStatistics(1), 1);
  ASSERT_EQ(poc.m_pThornby->EndStatistics(1), 1);

  std::ifstream in(folder_.Path() / "Record/RavelinResult.bin", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(file.size(), ravelin::ResultFileSize(1));
  EXPECT_STREQ(file.c_str() + ravelin::kNamesOffset, "720*600");
  auto completedInk = [&](int channel) {
    double v = 0;
    std::memcpy(&v, file.data() + ravelin::kNamesOffset + ravelin::kTextSize + 8 * channel, sizeof v);
    return v;
  };
  // Dot mode 0: 14, 7 and 3 pL; four pixels a byte.
  EXPECT_NEAR(completedInk(0), kBlock * 4 * (14 + 7 + 3) * 1e-9, 1e-12);
  EXPECT_EQ(completedInk(1), 0.0);
  EXPECT_NEAR(completedInk(2), kBlock * 4 * 3 * 1e-9, 1e-12);
  EXPECT_NEAR(completedInk(3), kBlock * 4 * 7 * 1e-9, 1e-12);
  EXPECT_EQ(completedInk(4), 0.0);
}

// An object made from the build's own copy of a plug-in, so that the program folder's file of that
// name can be replaced before anything loads it.
template <class T>
T* MakeFromBuild(const char* file, const char* factory) {
  const auto library = platform::Library::LoadPath(testsupport::DefaultProgramFolder() / file);
  if (!library) return nullptr;
  const auto create = library->Function<int (*)(T**)>(factory);
  T* object = nullptr;
  if (create != nullptr) create(&object);
  return object;
}

TEST_F(CorvaneTest, ALibraryWithoutTheFactoryLeavesTheMemberUntouched) {
  for (const char* file : {"Garnock.so", "Drumlin.so"}) {
    fs::remove(folder_ / file);
    fs::copy_file(NO_FACTORY_PLUGIN, folder_ / file);
  }
  CCorvanePoc& poc = Poc();
  CGarnockVirtual* reader = MakeFromBuild<CGarnockVirtual>("Garnock.so", "CreateObject_GARNOCKVIRTUAL");
  CDrumlinVirtual* board = MakeFromBuild<CDrumlinVirtual>("Drumlin.so", kDrumlinFactoryName);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(board, nullptr);
  poc.m_pGarnock.reset(reader);
  poc.m_pDrumlin.reset(board);
  EXPECT_EQ(poc.InitGarnock(), 0);
  EXPECT_EQ(poc.m_pGarnock.get(), reader);
  EXPECT_EQ(poc.InitDrumlin(), 0);
  EXPECT_EQ(poc.m_pDrumlin.get(), board);
}

TEST_F(CorvaneTest, UsesOfMissingPluginObjectsAnswerZero) {
  CCorvanePoc& poc = Poc();
  poc.POCSetInitPrinterStatus(1);  // connected, yet no board command object
  std::uint16_t word = 0;
  int input = 5;
  std::uint8_t flash[16] = {};
  EXPECT_EQ(poc.WriteFenwold(2, &word, 1), 0);
  EXPECT_EQ(poc.ReadFenwold(2, &word, 1), 0);
  EXPECT_EQ(poc.POCLoadInitHardwareConfig(flash, sizeof flash), 0);
  EXPECT_EQ(poc.POCGetTestPaperStatus(&input), 0);
  EXPECT_EQ(poc.POCGetRetentionInput(&input), 0);
  EXPECT_EQ(input, 0);
  EXPECT_EQ(poc.POCGetBoardSystemTime(&word), 0);
  EXPECT_EQ(poc.POCReadMainBoardRegister(3, &word), 0);
  EXPECT_EQ(poc.POCGetNetworkPortConnectionStatus(), 0);
  EXPECT_EQ(poc.POCGetTouchScreenKeyCode(&word), 0);
  EXPECT_EQ(poc.POCWritePrinterStatusToTouchScreen(1), 0);
  poc.POCReadAllRegister();
  EXPECT_EQ(poc.POCIsCarPositionAtReady(), 0);
  EXPECT_EQ(poc.PRNDisplayRavelin(), 0);
}

TEST_F(CorvaneTest, ThreadOwnerRefusesStartsOnceClosedAndSurvivesAThrowingBody) {
  corvane::ThreadOwner owner;
  std::atomic<int> ran{0};
  EXPECT_TRUE(owner.Start("throws", [&] {
    ran.fetch_add(1);
    throw std::runtime_error("body failed");
  }));
  EXPECT_TRUE(owner.Start("plain", [&] { ran.fetch_add(1); }));
  owner.CloseAndJoin();
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(owner.Count(), 0u);
  EXPECT_FALSE(owner.Start("late", [&] { ran.fetch_add(1); }));
  owner.CloseAndJoin();
  EXPECT_EQ(ran.load(), 2);
}

// Without POCFreeCorvanePoc the destructor still ends and joins the threads (they log and post as they
// end) before the logger and the plug-in objects go, and it moves nothing on the board.
TEST_F(CorvaneTest, DestructorWithoutShutdownJoinsThreadsBeforeThePluginsGo) {
  Connect();
  CCorvanePoc& poc = Poc();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(poc.m_ThreadOwner.Start("watcher", [&poc, ended] {
    while (poc.m_bIsExitSoft.load() == 0) platform::clock::Sleep(20);
    platform::clock::Sleep(200);
    poc.POCSetLastError(pocerror::kWatcherException);
    ended->store(true);
  }));
  Board().ClearRecord();
  DestroyPoc();
  EXPECT_TRUE(ended->load());
  for (const boardsim::HostAction& a : Board().Record())
    EXPECT_NE(a.kind, boardsim::HostAction::Kind::kRegisterWrite) << "register " << a.reg;
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "错误代码 = 10020"));
}

// A stand-in thread body leaves its flag as its thread leaves it when it ends, and logs once.
TEST_F(CorvaneTest, LanguageFileSetsTheGratingMultipleUnlessTheGratingIsZero) {
  Connect();
  CCorvanePoc& poc = Poc();
  CIniFile language;
  poc.stPocPrintParam.dwXUseGratingPrecision = 1440;
  poc.stPocPrintParam.dwXGratingPrecision = 0;
  poc.POCSetIniFileLanguage(&language);
  EXPECT_EQ(poc.m_pLanguageIniFile.load(), &language);
  EXPECT_EQ(poc.m_nGratingMultiple.load(), 2);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, "dwXGratingPrecision 0: grating multiple stays 2"));
  poc.stPocPrintParam.dwXGratingPrecision = 360;
  poc.POCSetIniFileLanguage(&language);
  EXPECT_EQ(poc.m_nGratingMultiple.load(), 4);
}

}  // namespace
}  // namespace corvanetest
