// The printer's start-up over the simulated board, the test playing the main program and the panel:
// the status trace, what the board was set up with, the board-kind and acceleration rules, the waits
// for the board and the keypad panel, overlapping initialisations, link loss (pulled cable, short
// break, unreadable information block), shutdown inside the waits, the save thread, the data mode and
// the TCP server address of machine type 16.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board_record.h"
#include "corvane_fixture.h"

namespace corvanetest {
namespace {

// Every stored status and posted error, in order (the slots are called through the interface).
class ObservedPoc : public CCorvanePoc {
 public:
  // The threads call these slots: they end before this part of the object goes.
  ~ObservedPoc() {
    // The flag goes up before the join because CloseAndJoin waits for the threads: a loop that
    // ends on this flag would otherwise keep the join waiting.
    m_bIsExitSoft.store(1);
    m_ThreadOwner.CloseAndJoin();
  }
  // The value enters the trace before the base class stores it, so a test that has polled its way
  // to a status finds that status already recorded. The lock is dropped before the base call, so
  // nothing the base does runs under m_.
  int POCSetPrinterStatus(std::uint32_t status) override {
    {
      std::lock_guard lock(m_);
      statuses_.push_back(status);
    }
    return CCorvanePoc::POCSetPrinterStatus(status);
  }
  // Same order as for the status: trace first, then the base class, which also supplies the return
  // value.
  std::uint32_t POCSetLastError(std::uint32_t code) override {
    {
      std::lock_guard lock(m_);
      errors_.push_back(code);
    }
    return CCorvanePoc::POCSetLastError(code);
  }
  // Returns a copy taken under the lock, since the object's threads may still be appending while
  // the test compares.
  std::vector<std::uint32_t> Statuses() {
    std::lock_guard lock(m_);
    return statuses_;
  }
  std::vector<std::uint32_t> Errors() {
    std::lock_guard lock(m_);
    return errors_;
  }
  // Empties the traces only; the status stored in the base object stays. Tests call it between two
  // phases so that the next comparison covers just the second one.
  void ClearTrace() {
    std::lock_guard lock(m_);
    statuses_.clear();
    errors_.clear();
  }

 private:
  std::mutex m_;  // protects the two traces
  std::vector<std::uint32_t> statuses_, errors_;
};

using ConfigChange = std::function<void(__POC_PRINT_PARAM&)>;

// Tests here mostly follow one path: replace the board if needed, Prepare the object, call
// POCInitPrinterDrive, poll until a state is reached, then compare the object, its trace and the
// registers of the simulated board. Tests that loop over cases destroy the object before they swap
// the board, because the object opens whatever is attached at that time.
class StartupTest : public CorvaneTest {
 protected:
  // In milliseconds: 86,400,000, which still fits 32 bits. With 100 ms of wall time giving 5 s of
  // process time, the delay would take 1728 s to pass by itself; tests that want it over advance
  // the clock by the same amount.
  static constexpr std::uint32_t kNever = 24u * 3600 * 1000;  // a power-up delay no test waits out

  // A board of its own configuration, alone on the bus; before the object opens it.
  void UseBoard(boardsim::BoardConfig config) {
    // The old front leaves the bus before the new one joins, so the object can find just one
    // board. The motor time scale is set here, after the caller's changes, so a case cannot choose
    // its own.
    boardsim::Detach(front_);
    config.motorTimeScale = 0;
    board_ = std::make_shared<boardsim::Board>(config);
    front_ = std::make_shared<boardsim::UsbFront>(board_, boardsim::UsbVariant::kUsb3, std::string());
    boardsim::Attach(front_);
  }
  // Starts from a default configuration each time, so nothing carries over from an earlier case.
  void UseBoardWith(const std::function<void(boardsim::BoardConfig&)>& change) {
    boardsim::BoardConfig config;
    change(config);
    UseBoard(config);
  }

  // The main program's start-up up to POCInitPrinterDrive: the configuration chain, then the test's
  // changes, the panel flag's address and the per-channel arrays.
  ObservedPoc& Prepare(const ConfigChange& setUp = {}) {
    // The configuration is read before the test's changes go in; the other way round the files
    // would overwrite them. The object is returned unstarted, so a test can still alter it before
    // POCInitPrinterDrive.
    ObservedPoc& poc = MakePoc<ObservedPoc>();
    ReadConfiguration();
    if (setUp) setUp(poc.stPocPrintParam);
    poc.POCSetPocPrintParam(&panel_);
    poc.Init();
    return poc;
  }
  ObservedPoc& Observed() { return static_cast<ObservedPoc&>(Poc()); }
  // Uses EXPECT because the ASSERT macros need a function returning void. A failed start is
  // therefore reported here while the calling test runs on.
  ObservedPoc& StartUp(const ConfigChange& setUp = {}) {
    ObservedPoc& poc = Prepare(setUp);
    EXPECT_EQ(poc.POCInitPrinterDrive(), 1);
    EXPECT_TRUE(WaitReady());
    return poc;
  }

  // Both conditions are needed. The running flag also drops to 0 after an initialisation that
  // failed, with the status still at 8, and the status by itself does not tell that the
  // initialisation has finished.
  bool WaitReady() {
    return Eventually([&] {
      return Poc().POCGetPrinterStatus() == PRINTER_STATUS_READY && Poc().m_bIsInitPrinterRunning.load() == 0;
    });
  }
  // Says nothing about success: it also holds after a failed or abandoned initialisation. The
  // thread list is checked as well as the flag, so a later InitThreads() count starts from 0.
  bool WaitInitEnded() {
    return Eventually([&] { return Poc().m_bIsInitPrinterRunning.load() == 0 && InitThreads() == 0; });
  }
  // This is a separate state from the printer status: a machine waiting for its keypad panel is
  // connected while its status is still 8.
  bool Connected() { return Poc().POCGetInitPrinterStatus() == 1; }
  // Counts instead of searching, because the overlap test has to tell one initialisation thread
  // from two.
  std::size_t InitThreads() {
    const auto names = Poc().m_ThreadOwner.Running();
    return static_cast<std::size_t>(std::count(names.begin(), names.end(), "DoThreadInitPrinter"));
  }
  // Whether an owned thread of that name has started and not ended.
  static bool Runs(CCorvanePoc& poc, const char* name) {
    // Static so that the check lambdas in the case tables, which capture nothing, can call it.
    const auto names = poc.m_ThreadOwner.Running();
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  std::vector<std::string> SyncStubNames() {
    std::vector<std::string> out;
    for (const std::string& n : StubNames())
      if (n.rfind("DoThread", 0) != 0) out.push_back(n);
    return out;
  }

  // The object holds the plain address of panel_ and may read it from its own thread while the
  // test writes, hence the atomic store on an ordinary integer.
  void SetPanel(int value) { std::atomic_ref<std::int32_t>(panel_).store(value); }

  // The main program at a device-change message while the board's device is gone (no hot-plug
  // handling): a connected printer is taken down, in every case the status becomes 0.
  void MainSeesBoardGone() {
    CCorvanePoc& poc = Poc();
    // During the board wait the printer is not connected yet, so this branch is skipped and the
    // status change below is what ends the wait. When connected, the connection state is cleared
    // before POCIsExitPrint is called.
    if (poc.POCGetInitPrinterStatus() != 0) {
      poc.POCSetInitPrinterStatus(0);
      poc.POCIsExitPrint();
    }
    poc.POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
    // A test that starts a keypad machine again has to set the flag back to 1, or the new
    // initialisation stays in the panel wait.
    SetPanel(0);  // the panel clears its flag when the board goes
  }

  // The shutdown, failing the test when it still runs after 20 s of wall time (then the waits are
  // released so that the test can end).
  bool FreeWithGuard() {
    CCorvanePoc& poc = Poc();
    // The shutdown runs on a second thread so that the wait for it can have a limit. The future of
    // std::async blocks in its destructor, so simply returning after the limit would hang here
    // instead.
    auto done = std::async(std::launch::async, [&poc] { poc.POCFreeCorvanePoc(); });
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    ADD_FAILURE() << "the shutdown waits for the initialisation";
    // Status 0 and a cleared connection are what a link loss would set, and they let the waits go.
    // The result stays false, since the shutdown did not end them by itself.
    poc.POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);
    poc.POCSetInitPrinterStatus(0);
    done.wait();
    return false;
  }

  // A missing file gives an empty string, so a search for expected text fails as a normal
  // expectation.
  std::string FileText(const std::string& rel) {
    std::ifstream in(folder_ / rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // The alignment is what std::atomic_ref requires of the object it refers to. The flag starts at
  // 1, as if the panel had been written, so tests of the keypad wait must clear it before the
  // start.
  alignas(std::atomic_ref<std::int32_t>::required_alignment) std::int32_t panel_ = 1;
};

constexpr std::uint16_t kRegNozzles = 50, kRegFlags4 = 4, kRegMixing = 298, kRegMixOn = 302, kRegMixOff = 301,
                        kRegFlags16 = 16;
// The tests read these three as 32-bit values, and their numbers lie two apart. The end of the
// flash window has the lower number, the start the higher.
constexpr std::uint16_t kRegFlashEnd = 4110, kRegFlashStart = 4112, kRegXLimit = 4114;
// The same offset, 11, in two blocks: 219 on the main board and 4235 on the head board. Reading
// the right one shows which board the Z height was sent to.
constexpr std::uint16_t kRegZMain = 208 + 11, kRegZHead = 4224 + 11;

// ----- Start-up.

TEST_F(StartupTest, StartsUpToReadyAndSetsTheBoardUp) {
  UseBoardWith([](auto& b) { b.originFlag = true; });
  ObservedPoc& poc = StartUp([](auto& c) {
    // Position 100 mm and width 1 mm give 100 - 1 and 100 + 1 mm. In raster, 99 / 25.4 x 720 =
    // 2806.3 and 101 / 25.4 x 720 = 2862.99; both are cut down, not rounded, so the end is 2862.
    c.uiFlashPoPosition = 100;
    c.dbMicroWidth = 1.0;
  });
  // The leading 0 belongs to a whole start-up. POCInitPrinter called again later traces just 8 and
  // 1, as the pulled-cable cases show.
  EXPECT_EQ(poc.Statuses(), (std::vector<std::uint32_t>{0, 8, 1}));
  // The head wave is set up on the board: nothing is posted.
  EXPECT_TRUE(poc.Errors().empty());
  EXPECT_TRUE(Connected());
  EXPECT_EQ(poc.POCGetUSBStatus(), 1);
  EXPECT_EQ(poc.m_bIsEndInitPrinterThread.load(), 1);
  // The cancel clean-up and the carriage homing of the initialisation are built: no stand-in is left.
  EXPECT_TRUE(SyncStubNames().empty());
  EXPECT_TRUE(WaitForLog(0x4000, "开始初始化打印机复位!"));
  // The default machine pumps and mixes when idle.
  EXPECT_TRUE(Runs(poc, "DoThreadFreeTimePumpInk"));
  EXPECT_TRUE(Runs(poc, "DoThreadWhiteInkMixing"));
  EXPECT_FALSE(Runs(poc, "DoThreadFreeTimeFlash"));

  const __POC_PRINT_PARAM& c = poc.stPocPrintParam;
  EXPECT_EQ(Board().Read16(kRegNozzles), c.stVersionManagerParam.wNozzlesPerRow);
  // Travel 45360 raster (63 inches); 150 mm of acceleration = 4251 raster, 10 mm = 283.
  EXPECT_EQ(Board().Read32(kRegXLimit), 45360u - 4251u - 283u);
  // 63 inches x 25.4 = 1600.2 mm, kept as whole millimetres.
  EXPECT_EQ(c.dwMaxDistanceOfXMove, 1600u);  // 45360 / 720 inches
  EXPECT_DOUBLE_EQ(c.dbXAcceDistance, 150.0);
  EXPECT_DOUBLE_EQ(c.dbXMarginWidthOffset, 150.0);
  // Flash window 99..101 mm: 2806..2862 raster.
  EXPECT_EQ(Board().Read32(kRegFlashStart), 2806u);
  EXPECT_EQ(Board().Read32(kRegFlashEnd), 2862u);
  // Bit 7 is clear here and set for the rotary machine in the variants below, so the two tests
  // together pin both sides of the choice.
  EXPECT_EQ(Board().Read16(kRegFlags4) & 0x80, 0);
  EXPECT_EQ(Board().Read16(kRegMixing) & 0x8000, 0);
  // Comes from the origin flag the board was given at the top of this test.
  EXPECT_EQ(c.nPrinterOriginPos, 1);
  EXPECT_EQ(poc.m_UVLightRangeManager.m_byLightLayout, 1);
  EXPECT_FLOAT_EQ(poc.m_UVLightRangeManager.m_fAcceleration, 150.0f);
  EXPECT_EQ(poc.m_dwTabletBottleLen.load(), 0);
}

TEST_F(StartupTest, MachineVariantsSetTheBoardUpTheirWay) {
  // One machine variant: board changes the simulated hardware before it is attached, setUp changes
  // the parameters after the configuration is read, and check runs once the printer is ready.
  struct Case {
    const char* name;
    std::function<void(boardsim::BoardConfig&)> board;
    ConfigChange setUp;
    std::function<void(boardsim::Board&, CCorvanePoc&)> check;
  };
  const std::vector<Case> cases = {
      {"rotary machine: register 4 bit 7, grating value from the diameter", [](auto&) {},
       [](auto& c) {
         c.nSpecialPrinterType = 17;
         c.stSignalPrintParam17.dbObjectDiameter = 60;
       },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         EXPECT_NE(board.Read16(kRegFlags4) & 0x80, 0);
         // 60 mm x 3.141592 / 25.4 x 720 x 0.25 = 1335.79
         EXPECT_EQ(poc.stPocPrintParam.stSignalPrintParam17.dwObjectRoundOptic, 1335u);
       }},
      {"mixing mode 2: on, with its times", [](auto&) {},
       [](auto& c) {
         c.nWhiteInkMixingMode = 2;
         c.nWhiteInkMixingWorkTime = 7;
         c.nWhiteInkMixingIntervalTime = 0x10009;  // the low 16 bits go
       },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         EXPECT_NE(board.Read16(kRegMixing) & 0x8000, 0);
         EXPECT_EQ(board.Read16(kRegMixOn), 7);
         // 0x10009 is 65545; its low 16 bits are 0x0009, so the register holds 9.
         EXPECT_EQ(board.Read16(kRegMixOff), 9);
         // In this mode the on and off times are in the board's registers, and the object runs no
         // mixing thread of its own.
         EXPECT_FALSE(Runs(poc, "DoThreadWhiteInkMixing"));
       }},
      {"mixing mode 0: off, no thread", [](auto&) {}, [](auto& c) { c.nWhiteInkMixingMode = 0; },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         EXPECT_EQ(board.Read16(kRegMixing) & 0x8000, 0);
         EXPECT_FALSE(Runs(poc, "DoThreadWhiteInkMixing"));
         // The end mark is 1 although no thread has run, so code that waits for the mark has
         // nothing to wait for.
         EXPECT_EQ(poc.m_bIsEndThreadWhiteInkMixing.load(), 1);
       }},
      {"Z on the main board starts at its stored height", [](auto& b) { b.zOnMainBoard = true; },
       [](auto& c) {
         c.nLiftingMode = 2;
         // The expected register value is height times gear rate: 2.5 x 400 = 1000.
         c.dbZCurrent = 2.5;
         c.dbZMotorGearRate = 400;
       },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         EXPECT_EQ(poc.m_wZMotorLocation.load(), 1);
         EXPECT_EQ(board.Read32(kRegZMain), 1000u);
       }},
      {"Z on the head board", [](auto& b) { b.zOnMainBoard = false; },
       [](auto& c) {
         c.nLiftingMode = 2;
         c.dbZCurrent = 1.0;
         // 1.0 x 300 = 300, this time expected in the head board's register, because the board
         // reports Z there and the location becomes 0.
         c.dbZMotorGearRate = 300;
       },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         EXPECT_EQ(poc.m_wZMotorLocation.load(), 0);
         EXPECT_EQ(board.Read32(kRegZHead), 300u);
       }},
      {"lifting mode 1 reads the location only", [](auto& b) { b.zOnMainBoard = true; },
       [](auto& c) { c.nLiftingMode = 1; },
       [](boardsim::Board&, CCorvanePoc& poc) { EXPECT_EQ(poc.m_wZMotorLocation.load(), 1); }},
      {"table machine: X limit check fields and its Y limit watcher", [](auto&) {},
       [](auto& c) {
         c.nSpecialPrinterType = 5;
         c.nRunMesaMachineXlimitCheckMode = 0;
       },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         // Compares all three low bits, so a single missing one fails the case; a plain non-zero
         // test would let it pass.
         EXPECT_EQ(board.Read16(kRegFlags16) & 0x7, 0x7);
         // Polled, since the watcher need not be running yet when the status becomes ready. The
         // count must be exactly 1, which also rules out a second watcher.
         EXPECT_TRUE(Eventually([&] {
           const std::vector<std::string> running = poc.m_ThreadOwner.Running();
           return std::count(running.begin(), running.end(), "DoThreadYLimitSwitchCheck") == 1;
         }));
         EXPECT_EQ(poc.m_bIsYLimitSwitchCheck.load(), 1);  // marked until the shutdown
       }},
      {"moisturiser machine away from the ready position", [](auto& b) { b.limits[0].start = 100000; },
       [](auto& c) {
         c.bNozzleMoisturizerCtrlShowEnable = 1;
         c.bShowflashSwitchEnable = 0;
         // Goes in as 1 and must come out as 0, with a flash(0, event on the board. The test of
         // the ready position, where bShowflashSwitchEnable is 1, expects flash(1, instead.
         c.bflashSwitch = 1;
         c.wflashFrequency = 4;
       },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         EXPECT_EQ(poc.stPocPrintParam.bflashSwitch, 0);
         const auto events = corvanetest::MaintenanceEvents(board.Record());
         EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const corvanetest::BoardEvent& e) {
           return e.text.rfind("flash(0,", 0) == 0;
         }));
         // The moisturiser uncovers the heads and ends the start-up at status 1, instead of the
         // carriage homing: the carriage goes to its uncover position, never home without end.
         EXPECT_TRUE(Eventually([&] { return poc.POCIsThreadNozzleMoisturizerOut() == 1; }));
         EXPECT_EQ(poc.m_nMoisturizerMode.load(), 0);
         EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
         const std::vector<BoardRun> x = corvanetest::StartedRuns(board.Record(), simreg::kMotorX);
         // Without this check an empty list would let the loop below pass with nothing compared. A
         // length of 0xFFFFFFFF is the run without end that homing uses, as in the Y homing case.
         EXPECT_FALSE(x.empty());
         for (const BoardRun& r : x) EXPECT_NE(r.length, 0xFFFFFFFFu);
       }},
      {"Y homing, UV lamps off, idle flash, no mixing step", [](auto&) {},
       [](auto& c) {
         c.bIsInitYRepositionEnable = 1;
         c.bUVLightEnalbe = 1;
         c.dbFreeTimeFlash = 5;
         c.nWhiteInkMixingMode = 3;
       },
       [](boardsim::Board& board, CCorvanePoc& poc) {
         // The media homes toward its reference without showing it.
         EXPECT_TRUE(Eventually([&] { return poc.m_bYRepositionExit.load() == 1; }));
         const std::vector<BoardRun> y = StartedRuns(board.Record(), simreg::kMotorY);
         // At least one run must go toward the minimum with the endless length; other Y runs are
         // allowed beside it.
         EXPECT_TRUE(std::any_of(y.begin(), y.end(),
                                 [](const BoardRun& r) { return r.towardMin && r.length == 0xFFFFFFFFu; }));
         // The lamp bits (0x7) and the mixing bit (0x8000) share one register, so the writes are
         // counted: exactly one, with the lamp bits clear, shows that mixing mode 3 adds no write
         // of its own.
         int uvWrites = 0;
         for (const boardsim::HostAction& a : board.Record())
           if (a.kind == boardsim::HostAction::Kind::kRegisterWrite && a.reg == kRegMixing) {
             ++uvWrites;
             EXPECT_EQ(a.value & 0x7, 0);
           }
         EXPECT_EQ(uvWrites, 1);  // the lamps, and no mixing write
         EXPECT_FALSE(Runs(poc, "DoThreadWhiteInkMixing"));
         EXPECT_TRUE(Runs(poc, "DoThreadFreeTimeFlash"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old object goes first, then the board is swapped, then the new object opens it. Each
    // case thus has fresh parameters and a fresh register record.
    DestroyPoc();
    UseBoardWith(c.board);
    CCorvanePoc& poc = StartUp(c.setUp);
    c.check(Board(), poc);
  }
}

TEST_F(StartupTest, MoisturiserMachineAtTheReadyPositionIsReadyAtOnce) {
  // The default board stands at the ready position; the variant above had to move limits[0].start
  // to get away from it.
  ObservedPoc& poc = Prepare([](auto& c) {
    c.bNozzleMoisturizerCtrlShowEnable = 1;
    c.bShowflashSwitchEnable = 1;
    c.bflashSwitch = 1;
    c.wflashFrequency = 2;
  });
  ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
  ASSERT_TRUE(WaitReady());
  const auto events = corvanetest::MaintenanceEvents(Board().Record());
  EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                          [](const corvanetest::BoardEvent& e) { return e.text.rfind("flash(1,", 0) == 0; }));
  // The moisturiser thread announces itself with this line, so a count of 0 shows that no
  // uncovering run was started.
  EXPECT_EQ(CountLog(LOG_LEVEL_PROGRESS, "开始喷头保湿线程!"), 0u);
  EXPECT_EQ(poc.Statuses(), (std::vector<std::uint32_t>{0, 8, 1}));
}

TEST_F(StartupTest, AccelerationIsHeldWithinTheMotorRange) {
  // Both values are functions of the object because pulse-to-millimetre conversion belongs to it
  // and is wanted only after Prepare has read the configuration.
  struct Case {
    const char* name;
    std::uint32_t travel;
    std::function<double(CCorvanePoc&)> acceleration;  // mm, from the object's conversions
    std::function<double(CCorvanePoc&)> expected;
  };
  const std::vector<Case> cases = {
      {"within the range", 45360, [](auto&) { return 150.0; }, [](auto&) { return 150.0; }},
      {"100 pulses raised to 256", 45360, [](CCorvanePoc& p) { return p.POCXPulsetoMM(100); },
       [](CCorvanePoc& p) { return p.POCXPulsetoMM(256); }},
      {"beyond 65535 pulses lowered", 45360, [](auto&) { return 7000.0; },
       [](CCorvanePoc& p) { return p.POCXPulsetoMM(65535); }},
      {"a travel shorter than acceleration and margin gives limit 0", 3000, [](auto&) { return 150.0; },
       [](auto&) { return 150.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyPoc();
    UseBoardWith([&](auto& b) { b.xTravelRaster = c.travel; });
    CCorvanePoc& poc = Prepare();
    // Set between Prepare and the start: the conversion needs the configuration, and the start-up
    // then holds the value within 256 to 65535 pulses.
    poc.stPocPrintParam.dbXAcceDistance = c.acceleration(poc);
    ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
    ASSERT_TRUE(WaitReady());
    const double acc = poc.stPocPrintParam.dbXAcceDistance;
    EXPECT_DOUBLE_EQ(acc, c.expected(poc));
    // Signed 64-bit, because the result can be negative: 3000 - 4251 - 283 = -1534, which becomes
    // 0 on the next line instead of wrapping to a huge unsigned limit. The two distances are
    // converted separately, each cut down: 4251 + 283 = 4534, while 160 mm in one step would give
    // 4535.
    const std::int64_t limit = std::int64_t{c.travel} - poc.POCXMMtoOptic(acc) - poc.POCXMMtoOptic(10.0);
    EXPECT_EQ(Board().Read32(kRegXLimit), static_cast<std::uint32_t>(std::max<std::int64_t>(limit, 0)));
  }
  // Checks the premise of the second case: 100 pulses taken to millimetres and back are still
  // under 256, so that case really starts below the range.
  EXPECT_LT(Poc().POCXMMtoPulse(Poc().POCXPulsetoMM(100)), 256);
}

TEST_F(StartupTest, PowerUpDelayHoldsTheBoardWait) {
  UseBoardWith([](auto& b) { b.powerUpDelayMs = kNever; });
  ObservedPoc& poc = Prepare();
  ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // 5 s of process time
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_INITIALISING);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(InitThreads(), 1u);
  // No later set-up step was called while the board was still powering up.
  EXPECT_TRUE(poc.m_StubTrace.Calls().empty());
  // Moves the process clock past the whole delay at once; the same initialisation thread then goes
  // on to ready, with no second call.
  platform::clock::Advance(kNever);
  EXPECT_TRUE(WaitReady());
  EXPECT_EQ(poc.Statuses(), (std::vector<std::uint32_t>{0, 8, 1}));
}

TEST_F(StartupTest, BoardKindRulesAdjustTheConfiguration) {
  struct Case {
    // keepsType8 tells whether a configured type 8 survives on this board kind, keepsEndSignal
    // whether the print-end signal check does. The two rules are independent: 0x8102 and 0x103
    // drop the first and keep the second.
    std::uint16_t kind;
    bool keepsType8, keepsEndSignal;
  };
  const Case cases[] = {{0x102, true, true},   {0x8102, false, true}, {0x103, false, true},
                        {0x8103, false, true}, {0x101, false, false}, {0x104, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Type 0 is the control run: the Y reposition mode may be reset only along with a dropped type
    // 8, never for a machine that was not of type 8.
    for (const int type : {8, 0}) {
      DestroyPoc();
      UseBoardWith([&](auto& b) { b.boardKind = c.kind; });
      CCorvanePoc& poc = Prepare([&](auto& p) {
        p.nSpecialPrinterType = type;
        p.nIPrintEndYRepositionMode = 3;
        p.nCheckPrintEndSignal = 1;
      });
      ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
      const __POC_PRINT_PARAM& p = poc.stPocPrintParam;
      // Read before the wait for ready, so the rules must have been applied by the time
      // POCInitPrinterDrive returns.
      EXPECT_EQ(p.wBoardsType, c.kind);
      EXPECT_EQ(p.nSpecialPrinterType, type == 8 && c.keepsType8 ? 8 : 0);
      // For 0x8102 with type 8, the type goes to 0 and mode 3 goes to 0; with type 0 on the same
      // board, mode 3 stays.
      EXPECT_EQ(p.nIPrintEndYRepositionMode, type == 8 && !c.keepsType8 ? 0 : 3);
      EXPECT_EQ(p.nCheckPrintEndSignal, c.keepsEndSignal ? 1 : 0);
      ASSERT_TRUE(WaitReady());
    }
  }
}

TEST_F(StartupTest, KeypadMachineStaysInitialisingUntilThePanelIsWritten) {
  // Cleared before the start, since the flag is 1 by default and the wait would otherwise be over
  // at once.
  SetPanel(0);
  ObservedPoc& poc = Prepare([](auto& c) { c.nOpenPanelEnable = 1; });
  ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
  ASSERT_TRUE(Eventually([&] { return Connected(); }));
  // Time for a wrong start to show itself: the status must still be 8 after it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_INITIALISING);
  EXPECT_TRUE(Connected());
  EXPECT_EQ(poc.POCGetUSBStatus(), 1);
  EXPECT_TRUE(poc.m_StubTrace.Calls().empty());  // the set-up after the panel has not begun
  SetPanel(1);
  EXPECT_TRUE(WaitReady());
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "控制面板初始化成功"));
}

TEST_F(StartupTest, KeypadMachineWithoutAPanelAddressWaitsAsNotWritten) {
  ObservedPoc& poc = Prepare([](auto& c) { c.nOpenPanelEnable = 1; });
  // Takes back the address that Prepare gave. panel_ itself is still 1, so an object that kept
  // using the old address would become ready and fail the test.
  poc.POCSetPocPrintParam(nullptr);
  ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
  ASSERT_TRUE(Eventually([&] { return Connected(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_INITIALISING);
  const std::string line = "keypad panel: no panel flag given, waiting as not written";
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, line));
  // The wait has lasted at least 100 ms by now, yet the line appears once and not on each pass of
  // the wait.
  EXPECT_EQ(CountLog(LOG_LEVEL_ERROR, line), 1u);
  // The main program's link loss still ends the wait.
  MainSeesBoardGone();
  EXPECT_TRUE(WaitInitEnded());
}

TEST_F(StartupTest, TwoCallersAtOnceStartOneInitialisation) {
  // A board that never answers keeps the initialisation thread in its wait, so the second call
  // always meets an initialisation still under way.
  UseBoardWith([](auto& b) { b.powerUpDelayMs = kNever; });
  ObservedPoc& poc = Prepare();
  ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
  // Whether the two calls really collide depends on timing, so the race is run 20 times.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    poc.POCSetPrinterStatus(PRINTER_STATUS_OFFLINE);  // the board never answers: let the thread go
    ASSERT_TRUE(WaitInitEnded());
    poc.ClearTrace();
    std::atomic<int> waiting{2};
    int results[2] = {};
    auto call = [&](int i) {
      // A small barrier: each thread counts itself in and spins until the other has arrived, so
      // that the two calls fall as close together as possible.
      waiting.fetch_sub(1);
      while (waiting.load() != 0) {
      }
      results[i] = poc.POCInitPrinter();
    };
    std::thread a(call, 0), b(call, 1);
    a.join();
    b.join();
    // The caller that starts nothing gets 1 as well; the single status 8 and the single thread
    // below show that one call did the work.
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(poc.Statuses(), std::vector<std::uint32_t>{PRINTER_STATUS_INITIALISING});
    EXPECT_EQ(InitThreads(), 1u);
    // A reconnection meanwhile does nothing either.
    EXPECT_EQ(poc.POCReconnectionPrinter(), 1);
    EXPECT_EQ(poc.m_bIsInitPrinterRunning.load(), 1);
  }
}

TEST_F(StartupTest, UnreadableInformationBlockLeavesStatusEightUntilTheMainProgramResets) {
  Board().InjectFault(boardsim::Fault::kInformationBlockFail, 10);  // every try of the transport
  ObservedPoc& poc = Prepare();
  ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
  // Waits for the end and not for ready, because this initialisation gives up and leaves the
  // status at 8.
  ASSERT_TRUE(WaitInitEnded());
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_INITIALISING);
  EXPECT_FALSE(Connected());
  // All ten faults have been used up, so the later initialisation in this test meets a readable
  // block.
  EXPECT_EQ(Board().PendingFaults(boardsim::Fault::kInformationBlockFail), 0u);
  // Status 8: 1, and nothing started.
  poc.ClearTrace();
  EXPECT_EQ(poc.POCInitPrinter(), 1);
  EXPECT_EQ(poc.m_bIsInitPrinterRunning.load(), 0);
  EXPECT_EQ(InitThreads(), 0u);
  EXPECT_TRUE(poc.Statuses().empty());
  // Once the main program has set 0, the next initialisation works.
  MainSeesBoardGone();
  SetPanel(1);
  EXPECT_EQ(poc.POCInitPrinter(), 1);
  EXPECT_TRUE(WaitReady());
  EXPECT_TRUE(Connected());
}

// ----- Link loss.

TEST_F(StartupTest, PulledCableTakesThePrinterDownUntilItIsBack) {
  ObservedPoc& poc = StartUp();
  Board().PullCable();
  MainSeesBoardGone();
  EXPECT_FALSE(Connected());
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_OFFLINE);
  poc.ClearTrace();
  // With no device to open, the call marks 8 and then puts the status back to 0 before returning
  // 0. An unreadable information block leaves 8 instead; here the next call can start without a
  // reset.
  EXPECT_EQ(poc.POCInitPrinter(), 0);
  EXPECT_EQ(poc.Statuses(), (std::vector<std::uint32_t>{8, 0}));
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_OFFLINE);
  EXPECT_FALSE(Connected());
  EXPECT_EQ(poc.m_bIsInitPrinterRunning.load(), 0);

  Board().ReturnCable();
  SetPanel(1);
  EXPECT_EQ(poc.POCInitPrinter(), 1);
  EXPECT_TRUE(WaitReady());
  EXPECT_TRUE(Connected());
  EXPECT_EQ(poc.POCGetUSBStatus(), 1);
}

TEST_F(StartupTest, PulledCableEndsTheWaitsAndTheNextStartWorks) {
  struct Case {
    const char* name;
    bool boardWait;  // else the keypad wait
  };
  for (const Case& c : {Case{"board wait", true}, Case{"keypad wait", false}}) {
    SCOPED_TRACE(c.name);
    DestroyPoc();
    // With delay 0 the board answers at once and the start-up gets as far as the keypad wait; with
    // kNever it stays in the board wait.
    UseBoardWith([&](auto& b) { b.powerUpDelayMs = c.boardWait ? kNever : 0; });
    SetPanel(0);
    ObservedPoc& poc = Prepare([](auto& p) { p.nOpenPanelEnable = 1; });
    ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
    if (c.boardWait) {
      // Lets the thread get into its wait; there is no state to poll for, as the status is 8
      // already.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_FALSE(Connected());
    } else {
      ASSERT_TRUE(Eventually([&] { return Connected(); }));
    }
    Board().PullCable();
    MainSeesBoardGone();
    ASSERT_TRUE(WaitInitEnded());
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_OFFLINE);
    EXPECT_FALSE(Connected());

    Board().ReturnCable();
    // The board is the same one and its power-up delay is still running, so it has to be passed
    // before the new start can connect.
    if (c.boardWait) platform::clock::Advance(kNever);
    poc.ClearTrace();
    ASSERT_EQ(poc.POCInitPrinter(), 1);
    ASSERT_TRUE(Eventually([&] { return Connected(); }));
    // Keypad machines are used in both cases, so even the board-wait case goes through the panel
    // wait on its second start and needs the flag.
    SetPanel(1);
    EXPECT_TRUE(WaitReady());
    EXPECT_EQ(poc.Statuses(), (std::vector<std::uint32_t>{8, 1}));
  }
}

TEST_F(StartupTest, ShortBreakKeepsStatusAndConnection) {
  ObservedPoc& poc = StartUp();
  Board().PullCable();
  // The main program's reconnect thread: a removal within its window.
  poc.POCSetUSBStatus(2);
  EXPECT_EQ(poc.POCIsShortBreak(), 1);
  EXPECT_EQ(poc.POCGetUSBStatus(), 2);
  EXPECT_EQ(poc.m_bIsUSBBreak.load(), 1);
  std::uint16_t word = 0x1234;
  // The link is down, so the write is refused with 0; the same word is written again once the
  // cable is back.
  EXPECT_EQ(poc.WriteFenwold(3, &word, 1), 0);
  poc.ClearTrace();
  // Emptied here so that the check below sees just what the reconnection itself did to the board.
  Board().ClearRecord();
  // Returns 0 while the cable is out and 1 once it is back, and neither call touches the printer
  // status.
  EXPECT_EQ(poc.POCReconnectionPrinter(), 0);
  Board().ReturnCable();
  EXPECT_EQ(poc.POCReconnectionPrinter(), 1);
  poc.POCSetUSBStatus(1);
  EXPECT_EQ(poc.POCIsShortBreak(), 0);
  EXPECT_EQ(poc.m_bIsUSBBreak.load(), 1);  // the job's action thread clears it
  EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_READY);
  EXPECT_TRUE(Connected());
  EXPECT_TRUE(poc.Statuses().empty());
  EXPECT_EQ(poc.m_bIsInitPrinterRunning.load(), 0);
  for (const boardsim::HostAction& a : Board().Record())
    EXPECT_NE(a.kind, boardsim::HostAction::Kind::kRegisterWrite) << "register " << a.reg << " set up again";
  // The link serves again.
  EXPECT_EQ(poc.WriteFenwold(3, &word, 1), 1);
  EXPECT_EQ(Board().PanelWord(3), 0x1234);
}

// ----- Shutdown inside the waits.

TEST_F(StartupTest, ShutdownEndsEveryWaitPromptly) {
  // powerUpDelay chooses the wait: kNever holds the board wait, 0 lets the start-up go on to the
  // keypad wait. With nullAddress the panel value 1 has no effect, since the object cannot reach
  // it.
  struct Case {
    const char* name;
    std::uint32_t powerUpDelay;
    int panel;
    bool pullCable;  // reads fail, and the main program has not noticed yet
    bool nullAddress;
  };
  const Case cases[] = {
      {"board wait, board busy", kNever, 1, false, false},
      {"board wait, reads failing", kNever, 1, true, false},
      {"keypad wait", 0, 0, false, false},
      {"keypad wait without a panel address", 0, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyPoc();
    UseBoardWith([&](auto& b) { b.powerUpDelayMs = c.powerUpDelay; });
    SetPanel(c.panel);
    ObservedPoc& poc = Prepare([](auto& p) { p.nOpenPanelEnable = 1; });
    if (c.nullAddress) poc.POCSetPocPrintParam(nullptr);
    ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
    // The keypad wait begins after the connection, so this makes sure the shutdown does not arrive
    // too early.
    if (c.powerUpDelay == 0) {
      ASSERT_TRUE(Eventually([&] { return Connected(); }));
    }
    if (c.pullCable) Board().PullCable();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The thread must still be waiting at this point; had it ended already, the shutdown would
    // have nothing to end and the case would prove nothing.
    ASSERT_EQ(InitThreads(), 1u);
    EXPECT_TRUE(FreeWithGuard());
    EXPECT_EQ(poc.m_bIsInitPrinterRunning.load(), 0);
    EXPECT_EQ(poc.m_bIsEndInitPrinterThread.load(), 1);
    // The status is still 8, so the waits were ended by the shutdown itself and not by a change of
    // status, which is how the guard's fallback would have released them.
    EXPECT_EQ(poc.POCGetPrinterStatus(), PRINTER_STATUS_INITIALISING);
    EXPECT_EQ(poc.m_ThreadOwner.Count(), 0u);
    Board().ReturnCable();
  }
}

// ----- Configuration save thread.

TEST_F(StartupTest, SaveThreadWritesBothFilesAndTheShutdownJoinsIt) {
  CCorvanePoc& poc = StartUp();
  __POC_PRINT_PARAM& c = poc.stPocPrintParam;
  // One changed value for each file: this one goes to Config.ini, the head offset to the media
  // file. They are set after the start-up, which may adjust the acceleration itself.
  c.dbXAcceDistance = 123.5;
  c.nHeadOffsetY[3] = 7;
  // The caller raises the flag and the thread clears it at its end, so the flag must be set before
  // the thread is created; set afterwards, it could stay at 1 for good.
  poc.m_bIsSaveConfigParamRunning.store(1);  // as the job start does
  poc.CreateThreadSaveConfigParam();
  ASSERT_TRUE(Eventually([&] { return poc.m_bIsSaveConfigParamRunning.load() == 0; }));
  EXPECT_NE(FileText("Config.ini").find("dbXAcceDistance = 123.500000"), std::string::npos);
  EXPECT_NE(FileText("config/media/default/default.cfg").find("nHeadOffsetY[3] = 7"), std::string::npos);
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "开始参数保存线程!"));
  EXPECT_TRUE(WaitForLog(LOG_LEVEL_PROGRESS, "结束参数保存线程!"));

  // Started right before the shutdown: it has ended when the shutdown returns, before the arrays go.
  poc.m_bIsSaveConfigParamRunning.store(1);
  poc.CreateThreadSaveConfigParam();
  ASSERT_TRUE(FreeWithGuard());
  // Read without polling: the shutdown has returned, so the thread must already have ended.
  EXPECT_EQ(poc.m_bIsSaveConfigParamRunning.load(), 0);
  EXPECT_EQ(poc.m_ThreadOwner.Count(), 0u);
  poc.POCFreeConfigFile();
  // A closed object starts no thread and leaves the flag clear.
  poc.m_bIsSaveConfigParamRunning.store(1);
  poc.CreateThreadSaveConfigParam();
  EXPECT_EQ(poc.m_bIsSaveConfigParamRunning.load(), 0);
}

// ----- Data mode of the next job.

TEST_F(StartupTest, DataModeFollowsChannelsGroupsAndMerge) {
  // groups x colours is the number of head rows that the data modes are checked against;
  // whiteShown matters in the merged rows of the table.
  struct Case {
    int dataMode, printType;
    std::uint32_t channels;
    bool merge;
    std::uint16_t groups, colours;
    int whiteShown;
    int expected;
  };
  // The limit of 8 head rows is inclusive: 2 x 4 passes. A merged job on 32 channels is not held
  // to it: 1 x 4 rows still give mode 2 unless white-ink control is shown. Mode 4 needs 32
  // channels and no merge, but passes with a single row.
  const Case cases[] = {
      {1, 0, 16, false, 2, 4, 0, 1},  // 2 x 4 head rows
      {2, 0, 32, false, 4, 4, 0, 2},  //
      {3, 0, 16, false, 1, 4, 0, 0},  // fewer than 8 head rows
      {2, 0, 16, true, 4, 4, 0, 0},   // merged on 16 channels
      {2, 0, 32, true, 1, 4, 0, 2},   // merged on 32 channels, no white-ink control
      {2, 0, 32, true, 1, 4, 1, 0},   // ... with it
      {1, 0, 24, false, 2, 4, 0, 0},  // neither 16 nor 32 channels
      {1, 4, 16, false, 2, 4, 0, 0},  // not a normal job
      {4, 0, 32, false, 1, 1, 0, 4},  //
      {4, 0, 32, true, 1, 1, 0, 0},   //
      {4, 0, 16, false, 4, 4, 0, 0},  //
      {4, 1, 32, false, 4, 4, 0, 0},  //
      {5, 0, 32, false, 4, 4, 0, 0},  // no such mode
      {0, 0, 32, false, 4, 4, 0, 0},
  };
  // No start-up and no Prepare: the test sets every input of the choice itself and calls
  // POCInitDataMode directly.
  CCorvanePoc& poc = Poc();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.dataMode << " type " << c.printType << " channels "
                                      << c.channels << " merge " << c.merge << " groups " << c.groups);
    __POC_PRINT_PARAM& p = poc.stPocPrintParam;
    p.nDataMode = c.dataMode;
    p.stVersionManagerParam.dwChannelCount = c.channels;
    p.wHeadGroupNums = c.groups;
    p.bWhiteInkCtrlShowEnable = c.whiteShown;
    poc.wColorChannelNum = c.colours;
    poc.bDoubleHeadMerge = c.merge ? 1 : 0;
    poc.stTaskParam.ptdPrintType = static_cast<__PRINT_TYPE_DEFINED>(c.printType);
    // 9 is not an expected result of any case, so a call that left the field alone would fail even
    // where 0 is expected.
    poc.nHeadRowMode = 9;
    poc.POCInitDataMode();
    EXPECT_EQ(poc.nHeadRowMode, c.expected);
  }
}

// ----- Machine type 16 and the network-port board.

TEST_F(StartupTest, TcpServerListensOnLoopbackUnlessConfigured) {
  struct Case {
    const char* name;
    const char* file;  // null: no settings file
    const char* address;
    const char* refused;  // the value refused, or null
  };
  const Case cases[] = {
      {"no settings file", nullptr, "127.0.0.1", nullptr},
      {"no key", "[TcpServer]\n", "127.0.0.1", nullptr},
      {"configured", "[TcpServer]\nAddress=192.168.10.5\n", "192.168.10.5", nullptr},
      {"not an address", "[TcpServer]\nAddress=10.0.0.300\n", "127.0.0.1", "10.0.0.300"},
      {"host name", "[TcpServer]\nAddress=printer.local\n", "127.0.0.1", "printer.local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DestroyPoc();
    UseBoard({});
    // Removes what the previous case wrote, so that the case without a settings file really has
    // none; removing an absent file is no error.
    std::filesystem::remove(folder_ / "config/Corvane.ini");
    if (c.file) folder_.Write("config/Corvane.ini", c.file);
    CCorvanePoc& poc = Prepare([](auto& p) { p.nSpecialPrinterType = 16; });
    ASSERT_EQ(poc.POCInitPrinterDrive(), 1);
    // Checked straight after the call, without waiting for ready: port and address are set by the
    // time POCInitPrinterDrive returns.
    EXPECT_EQ(poc.m_SocketCommunication.m_wPort, 9104);
    EXPECT_EQ(poc.m_SocketCommunication.m_strAddress, c.address);
    if (c.refused) {
      EXPECT_TRUE(WaitForLog(LOG_LEVEL_ERROR, std::string("config\\Corvane.ini: TcpServer Address \"") +
                                                  c.refused + "\" is not an IPv4 address"));
    }
    // A refused address is logged but does not stop the printer from becoming ready.
    ASSERT_TRUE(WaitReady());
  }
  // Other machine types set up no server.
  DestroyPoc();
  UseBoard({});
  CCorvanePoc& poc = StartUp();
  // The port stays at 0, which shows that no server was set up for this machine.
  EXPECT_EQ(poc.m_SocketCommunication.m_wPort, 0);
}

TEST_F(StartupTest, NetworkPortBoardGivesOriginAndTravelThroughItsRegisters) {
  UseBoardWith([](auto& b) { b.originFlag = true; });
  CCorvanePoc& poc = Prepare();
  // Our transport opens only USB boards: the board is opened as one, then taken as a network board.
  ASSERT_EQ(poc.InitDrumlin(), 1);
  // A reference to the object's own parameters, so the values that the initialisation stores later
  // are seen through it.
  const __POC_PRINT_PARAM& p = poc.stPocPrintParam;
  ASSERT_EQ(poc.m_pDrumlin->InitDevice(0, 0, p.stVersionManagerParam.wHeadType, p.nReadRegisterMode, 0), 1);
  // Changed after InitDevice and before POCInitPrinter: the device is open already, and from here
  // on the initialisation treats the board as a network one.
  poc.stPocPrintParam.nCommunicationType = 1;
  // The same register serves both ways: the initialisation first reads the travel from it, then
  // writes the X limit over it, 36000 - 4251 - 283 = 31466. The value must therefore be in place
  // before POCInitPrinter.
  Board().Write32(kRegXLimit, 36000);  // what the network board reports as its travel
  ASSERT_EQ(poc.POCInitPrinter(), 1);
  ASSERT_TRUE(WaitReady());
  EXPECT_EQ(p.nPrinterOriginPos, 1);
  // 50 inches x 25.4 = 1270 mm, so the travel came from the register and not from the board's
  // default of 45360 raster.
  EXPECT_EQ(p.dwMaxDistanceOfXMove, 1270u);  // 36000 / 720 inches
  EXPECT_EQ(Board().Read32(kRegXLimit), 36000u - 4251u - 283u);
}

}  // namespace
}  // namespace corvanetest
