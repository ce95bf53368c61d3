// The simulated control board at register level: main and head register files, the print-data ring with
// its pointers, received length and word sum, five motor blocks (and the head board's Z block) moving
// on the process clock, inputs, the print engine, the serial flash, the USB controller's EEPROM and
// program RAM, the panel word memory with the keypad and the touch screen that use it, and the board
// information block.
//
// The model has no thread of its own: every access first brings it up to the process clock's present
// (motor runs that ended meanwhile end at their own moment, passes complete, the ring drains), so a
// test that moves the clock sees the board exactly where that time puts it. One mutex serialises all
// callers, as the transport's locked path and the panel's lock-free path both reach it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "outside/boardsim/data_ring.h"
#include "outside/boardsim/nvm.h"
#include "outside/boardsim/registers.h"

namespace boardsim {

enum class MotorId : std::uint8_t { kX, kY, kInkStack, kScraper, kZMain, kZHead };
inline constexpr std::size_t kMotorCount = 6;

struct MotorLimits {
  std::int64_t min = 0;    // position of the home (or lower) limit switch, in pulses
  std::int64_t max = 0;    // position of the far limit switch
  std::int64_t start = 0;  // position at power-up
  bool enabled = true;     // false: the axis turns without end (rotary media axis)
};

// An input bit that is active while an axis stands inside a span of its travel (the paper probe over
// the media's X span, the table limit switches at the ends of the media table).
struct AxisInput {
  std::uint16_t reg = 0;
  std::uint16_t mask = 0;
  MotorId motor = MotorId::kX;
  std::int64_t from = 0;  // physical position in pulses, both ends included
  std::int64_t to = 0;
};

struct BoardConfig {
  std::uint16_t boardKind = 0x0102;
  std::uint64_t ringBytes = std::uint64_t{128} << 20;
  // Factor on every motor run's duration; 0 makes bounded runs end at once and endless runs reach
  // their limit at once.
  double motorTimeScale = 1.0;
  std::uint32_t powerUpDelayMs = 0;     // board state (reg 7 bits 0..3) busy this long after creation
  bool originFlag = false;              // information block word 0 and reg 4 bit 6
  std::uint32_t xTravelRaster = 45360;  // 63 inches at 720 per inch
  double xGearRate = 3.47379;           // pulses per raster unit of the carriage
  bool zOnMainBoard = true;             // reg 5 bit 5; also which Z block drives the Z limit inputs
  std::array<std::uint8_t, 4> firmwareVersion = {1, 0, 0, 0};
  // Ink-status polarity the head board provides in 4100 bits 6/7 (set: the inputs read as they are).
  bool inkPolarityAsRead = true;
  double defaultSpeed = 10000.0;  // pulses per second for a run whose ramp gives no speed
  bool autoConsume = false;       // reg 34 follows the write cursor after a delay
  std::uint32_t autoConsumeDelayMs = 0;
  bool strictRing = false;            // refuse bulk data that would overwrite unprinted data
  std::uint32_t shortRunRaster = 30;  // raster units a carriage run cut short by kShortRun lacks
  std::uint32_t flashBytes = 256 * 1024;
  std::uint32_t eepromBytes = 64 * 1024;
  std::filesystem::path nvmFile;  // empty: flash and EEPROM are not kept
  // Empty: none. Else every pass the board ends (whole, stopped or cut at a limit) is appended to it:
  // its ring address, length and the columns it fired (32 bits each, little-endian), then its bytes as
  // the ring held them.
  std::filesystem::path passLog;
  std::size_t recordLimit = 1 << 20;  // oldest host actions are dropped beyond this
  // As the default machine set-up (data/Config.ini) has the axes.
  std::array<MotorLimits, kMotorCount> limits = {{
      {0, 157571, 0, true},     // X: home at 0, far end at the travel (45360 raster × gear rate)
      {0, 684410, 1000, true},  // Y: 1800 mm of media travel at 380.228137 pulses/mm, off both limits
      {0, 40000, 40000, true},  // ink stack: up at power-up, its lower limit within the full lowering
      {0, 100000, 0, true},     // scraper
      {0, 200000, 0, true},     // Z on the main board: at its reference (0) at power-up
      {0, 200000, 0, true},     // Z on the head board
  }};
  std::vector<AxisInput> axisInputs;  // none by default
};

// Faults a test (or the selector file) arms; each counted fault hits the next so many occasions.
enum class Fault : std::uint8_t {
  kBulkFail,              // a bulk OUT transfer takes nothing and fails
  kBulkShort,             // a bulk OUT transfer takes only half its bytes
  kWrongLength,           // a bulk OUT transfer adds one byte too many to reg 36
  kWrongSum,              // a bulk OUT transfer corrupts reg 38
  kPointerReadFail,       // a read of reg 32 or 34 fails
  kControlFail,           // a vendor request fails (stalls)
  kNoColumns,             // the next armed pass fires nothing: its column counter stays 0
  kRegisterWriteFail,     // a register write request fails (stalls); reads go through
  kInformationBlockFail,  // a read of the board information block fails
  kPanelReadFail,         // a read that starts in the keypad's words 0..4 fails
  kShortRun,              // the next carriage run of a pass stops shortRunRaster units short: the pass
                          // keeps its end signal down, fired only the columns passed over, and the
                          // next carriage run carries it on
};
inline constexpr std::size_t kFaultCount = 11;

// One thing the host did, in order.
struct HostAction {
  enum class Kind : std::uint8_t {
    kRegisterWrite,  // reg ← value (each 16-bit word of a write)
    kBulkOut,        // length bytes landed at ringOffset
    kControl,        // a vendor request as it arrived (requestType, request, value, index, length)
    kPanelWrite,     // panel word reg ← value
    kHeadData,       // one word of a head-data download
    kFlashMisuse,    // a program or erase without write enable (value = the command)
    kPipeReset,      // the host reset an endpoint's pipe (value = the endpoint address, 0 control)
  };
  Kind kind;
  std::uint64_t tick = 0;
  std::uint16_t reg = 0;
  std::uint16_t value = 0;
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t index = 0;
  std::uint32_t length = 0;
  std::uint32_t ringOffset = 0;
};

// What the motors did since the record was last cleared, in process-clock ms by the motor model:
// the time the motions alone take, and the carriage's standstills between its runs (where a host that
// waits for data shows).
struct MotionRecord {
  double movingMs = 0;  // some motor ran; overlapping runs count once
  std::uint64_t runs = 0;
  std::uint64_t carriageRuns = 0;
  double carriageRunMs = 0;
  double carriageIdleMs = 0;  // from the end of one carriage run to the start of the next
  double longestCarriageIdleMs = 0;
};

struct RegisterWrite {
  std::uint16_t reg;
  std::uint16_t value;
};

enum class BulkResult : std::uint8_t { kTaken, kShort, kFailed, kOverrun };

class Board {
 public:
  explicit Board(BoardConfig config = {});
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const BoardConfig& Config() const { return config_; }

  // ---- The host's side (what the USB front decodes requests into).
  // Register reads: false when an injected fault makes the read fail.
  bool ReadWords(std::span<const std::uint16_t> regs, std::span<std::uint16_t> out);
  std::uint16_t Read16(std::uint16_t reg);
  std::uint32_t Read32(std::uint16_t reg);
  // Writes take effect together: a 32-bit value written as two pairs is seen whole by its side effects.
  void Write(std::span<const RegisterWrite> writes);
  void Write16(std::uint16_t reg, std::uint16_t value);
  void Write32(std::uint16_t reg, std::uint32_t value);
  // Print data into the ring at the write cursor; taken = bytes stored.
  BulkResult BulkOut(const std::uint8_t* data, std::size_t n, std::size_t& taken);
  void BulkIn(std::uint8_t* out, std::size_t n);  // the board has nothing to send: zeros
  // The flash data window (reg 532): loaded before a page program, filled by a read command.
  void WriteWindow(const std::uint8_t* data, std::size_t n);
  void ReadWindow(std::uint8_t* out, std::size_t n);
  // The 64-byte board information block; bytes past it read 0. False when an injected fault fails
  // the read.
  bool InformationBlock(std::uint8_t* out, std::size_t n);
  static constexpr std::size_t kPanelWords = 256;
  bool WritePanel(std::uint16_t address, const std::uint16_t* words, std::size_t count);
  bool ReadPanel(std::uint16_t address, std::uint16_t* words, std::size_t count);
  // The USB controller: request 0xA0 pieces; Value 0xE600 holds (1) or releases (0) its processor.
  void ControllerProgram(std::uint16_t value, const std::uint8_t* data, std::size_t n);
  bool ControllerRunning();
  // EEPROM pieces: refused until a controller program runs, or past the end.
  bool WriteEeprom(std::uint16_t address, const std::uint8_t* data, std::size_t n);
  bool ReadEeprom(std::uint16_t address, std::uint8_t* out, std::size_t n);
  void RecordPipeReset(std::uint8_t endpoint);
  void RecordControl(std::uint8_t requestType, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                     std::uint32_t length);

  // ---- Test hooks.
  // Sets the whole word of an input register (257, 258, 8, 303, 4508, the state bits of 7) or some
  // bits of it; motor limit bits are added on top.
  void SetInput(std::uint16_t reg, std::uint16_t value);
  void SetInputBits(std::uint16_t reg, std::uint16_t mask, bool on);
  void SetAutoConsume(bool on, std::uint32_t delayMs = 0);
  void SetStrictRing(bool on);
  void SetMotorTimeScale(double scale);
  void SetLimits(MotorId motor, MotorLimits limits);
  void AddAxisInput(AxisInput input);
  void ClearAxisInputs();
  void InjectFault(Fault fault, std::uint32_t count = 1);
  std::uint32_t PendingFaults(Fault fault);
  // Takes one armed fault of that kind; true when there was one (the USB front's own faults).
  bool ConsumeFault(Fault fault);
  void SetStuckReadPointer(bool on);
  // The head board's optical-link length and/or sum (4612/4614) differ from the main board's (384/386).
  void SetOpticalMismatch(bool length, bool sum);
  // Cable: pulled until returned, or for forMs of process time (a short break). Every connection
  // opened before a pull stays dead; the device must be opened again.
  void PullCable(std::uint32_t forMs = 0);
  void ReturnCable();
  bool LinkUp();
  std::uint64_t LinkGeneration();

  std::vector<HostAction> Record();
  void ClearRecord();
  MotionRecord Motion();
  void ClearMotion();
  std::vector<std::uint8_t> RingBytes(std::uint64_t offset, std::size_t n);
  std::vector<std::uint8_t> FlashBytes(std::uint32_t address, std::size_t n);
  std::vector<std::uint8_t> EepromBytes(std::uint32_t address, std::size_t n);
  std::vector<std::uint16_t> HeadDataStream();
  std::uint32_t FlashMisuseCount();
  std::uint32_t RingOverruns();
  std::uint32_t TableSteps();
  // Raw panel memory, past the keypad (a host write of words 0..4 can overwrite what is set here).
  std::uint16_t PanelWord(std::uint16_t address);
  void SetPanelWord(std::uint16_t address, std::uint16_t value);

  // ---- The keypad's operator. The host reads words 0..4, acts on them and writes them back every
  // cycle; what the operator does reaches the words at the host's next read of them, so the host's
  // write-back carries it instead of overwriting it.
  // A key code below 0x20 stays in word 3's high byte until released (or replaced); a code from 0x20
  // is shown at one read only, so the host's write-back of 0 sticks until the next press. Code 0
  // releases.
  void PressKey(std::uint8_t code);
  void ReleaseKey();
  // The operator's edit of word 1 (settings) or word 2 (margin): the bits of mask take bits. Edits
  // made before one read all show at it; other words are ignored.
  void EditPanelWord(std::uint16_t word, std::uint16_t mask, std::uint16_t bits);
  // Host cycles completed: writes of words 0..4 in one transfer (the start words count too).
  std::uint64_t PanelCycles();
  // ---- The touch screen: its key code (reg 303) stays until released, whatever the host reads; the
  // host's status word (reg 304) as last written.
  void TouchKey(std::uint16_t code);
  void ReleaseTouchKey();
  std::uint64_t TouchKeyReads();  // host reads of reg 303: the touch screen's cycles
  std::uint16_t ScreenStatus();
  std::string NvmLoadError();
  bool SaveNvm();

 private:
  struct Motor {
    std::uint16_t base = 0;
    MotorLimits limits;
    bool running = false;
    bool endedAtLimit = false;
    double t0 = 0;                   // virtual ms when the current leg began
    std::int64_t pos0 = 0;           // position at t0
    std::uint64_t pulses0 = 0;       // pulses of this run before t0
    std::uint64_t pulsesRun = 0;     // pulses of the current or last run
    std::int64_t position = 0;       // physical: limits and inputs follow it
    std::int64_t counterOffset = 0;  // the host's preset of the position counter, against position
    int dir = 1;
    bool endless = false;
    std::uint64_t length = 0;
    std::uint64_t cut = 0;  // pulses an injected short run stops before its length
    double speed = 0;       // pulses per second
  };
  struct Pass {
    bool armed = false;
    bool autoAdvance = false;
    std::uint64_t address = 0;
    std::uint32_t length = 0;
    std::uint32_t columns = 0;
    bool firesNothing = false;        // an injected fault holds the column counter at 0
    std::uint32_t columnsBefore = 0;  // fired by the runs of the pass cut short before this one
    std::optional<MotorId> printRun;  // the run that carries the pass
    std::uint64_t pulsesAtArm = 0;    // of an endless turn that was running when the pass was armed
  };

  double Now() const;
  void UpdateLocked();
  double MotorEndTime(const Motor& m) const;
  void AdvanceMotor(Motor& m, double t);
  void FinishMotor(MotorId id, double t);
  void StartMotor(MotorId id, double t);
  void StopMotor(MotorId id, double t);
  void MotionStarted(MotorId id, bool wasRunning, double t);
  void MotionEnded(MotorId id, double t);
  bool AnyMotorRunning() const;
  void PublishLocked();
  void PublishMotor(const Motor& m);
  void CountColumnsLocked();
  std::uint32_t ColumnsCovered(const Motor& m) const;
  void ArmPass();
  void CompletePass(double t, bool whole);
  void ResetPrint();
  void LogPassLocked();
  void DataCheckReset();
  void FlashCommand(std::uint16_t command);
  void OnWrite(std::uint16_t reg, std::uint16_t old, std::uint16_t now, double t);
  void StoreLocked(std::uint16_t reg, std::uint16_t value);
  void Set32(std::uint16_t reg, std::uint32_t value);
  std::uint32_t Get32(std::uint16_t reg) const;
  void RecordLocked(HostAction action);
  std::uint16_t ProvidedBits(std::uint16_t reg) const;
  std::uint64_t RingFree() const;
  bool TakeFault(Fault f);
  std::optional<MotorId> MotorAt(std::uint16_t reg, std::uint16_t& word) const;
  void KeypadBeforeReadLocked(std::size_t first, std::size_t count);

  // What the keypad's operator did since the host last read the words.
  struct Keypad {
    std::uint8_t held = 0;                    // a code below 0x20 held down
    std::uint8_t once = 0;                    // a code from 0x20 not yet shown
    bool releasePending = false;              // the held code went; the next read clears it
    std::array<std::uint16_t, 3> editMask{};  // by word (1 and 2 used)
    std::array<std::uint16_t, 3> editBits{};
    std::uint64_t cycles = 0;
    std::uint64_t touchReads = 0;
  };

  std::mutex mutex_;  // protects every member below
  BoardConfig config_;
  std::array<std::uint16_t, reg::kCount> regs_{};
  std::array<std::uint16_t, reg::kCount> inputs_{};  // test-set values of board-driven words
  std::array<Motor, kMotorCount> motors_;
  DataRing ring_;
  std::uint64_t cursor_ = 0;  // ring offset of the next bulk byte
  std::uint32_t receivedLength_ = 0;
  WordSum receivedSum_;
  std::deque<std::pair<double, std::uint64_t>> consumeQueue_;  // (time, cursor) for auto-consume
  bool stuckReadPointer_ = false;
  bool opticalLengthMismatch_ = false;
  bool opticalSumMismatch_ = false;
  std::uint32_t overruns_ = 0;
  Pass pass_;
  bool yFromXRaster_ = false;  // a held media run starts with the next carriage run
  // The running media run was started by a carriage run (a rotary layer).
  bool yTurnsFromRaster_ = false;
  std::array<std::uint32_t, kFaultCount> faults_{};
  double created_ = 0;
  // Flash.
  Nvm nvm_;
  std::vector<std::uint8_t> window_;
  std::size_t windowRead_ = 0;
  bool writeEnabled_ = false;
  std::uint32_t flashMisuse_ = 0;
  bool headDataMode_ = false;
  std::vector<std::uint16_t> headData_;
  // USB controller.
  bool controllerHeld_ = false;
  bool controllerRunning_ = false;
  std::uint32_t programBytes_ = 0;  // bytes loaded since the last hold
  std::vector<std::uint8_t> controllerRam_;
  std::array<std::uint16_t, kPanelWords> panel_{};
  Keypad keypad_;
  std::uint32_t tableSteps_ = 0;
  // Link.
  bool linkUp_ = true;
  double linkReturnAt_ = -1;  // >= 0: a short break ends then
  std::uint64_t linkGeneration_ = 0;
  std::deque<HostAction> record_;
  MotionRecord motion_;
  double movingSince_ = 0;
  double carriageSince_ = 0;
  double carriageStoppedAt_ = -1;  // < 0: no carriage run ended since the record was cleared
};

}  // namespace boardsim
