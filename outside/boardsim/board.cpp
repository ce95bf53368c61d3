// The register-level board model. Time is evaluated lazily: UpdateLocked() ends every motor run whose
// end lies in the past at its own end time (so a pass completes, and an auto-advance run starts, at the
// moment it would have), then moves the running motors to the present.
#include "outside/boardsim/board.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include "platform/clock.h"

namespace boardsim {
namespace {

// Imitates a printer board as a host sees it: a register file, six motors, a data ring, flash,
// EEPROM and a keypad panel. Host writes land in regs_, and OnWrite turns rising control bits into
// motor runs, armed passes or resets. Members such as cursor_, receivedLength_ and the motor
// structs hold the real state, and PublishLocked copies them back into regs_ for reading. Entry
// points take mutex_ and, where time matters, call UpdateLocked before acting; the helpers expect
// the lock to be held already. Test hooks change inputs, faults and timing through that same
// state.
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr std::uint16_t kMotorBases[kMotorCount] = {reg::kMotorX,       reg::kMotorY,     reg::kMotorInkStack,
                                                    reg::kMotorScraper, reg::kMotorZMain, reg::kMotorZHead};
constexpr std::size_t kControllerRamBytes = 64 * 1024;
constexpr std::size_t kHeadDataLimit = 1 << 20;
constexpr std::uint32_t kSumSkew = 0x00010000;  // what an injected wrong sum adds to reg 38
constexpr std::size_t kKeypadWords = 5;         // words 0..4: one host cycle reads and writes them
constexpr std::size_t kKeyWord = 3;             // high byte: the key held
constexpr std::uint8_t kOnceKeys = 0x20;        // codes from here are shown once per press

// True only when the bit goes from 0 to 1. Writing a control word again with the bit still set
// triggers nothing, so a host must clear the bit before it can trigger again.
bool Rising(std::uint16_t old, std::uint16_t now, std::uint16_t bit) { return !(old & bit) && (now & bit); }

// The bits of a register that belong to the board; 0 means the host may write all of it.
std::uint16_t DrivenMask(std::uint16_t r) {
  for (const auto& d : reg::kBoardDriven) {
    if (d.reg == r) return d.mask;
  }
  return 0;
}

}  // namespace

Board::Board(BoardConfig config)
    : config_(std::move(config)),
      ring_(config_.ringBytes),
      nvm_(config_.flashBytes, config_.eepromBytes, config_.nvmFile),
      controllerRam_(kControllerRamBytes, 0) {
  // The motor index is also the MotorId value, so kMotorBases and config_.limits must stay in that
  // order.
  for (std::size_t i = 0; i < kMotorCount; ++i) {
    Motor& m = motors_[i];
    m.base = kMotorBases[i];
    m.limits = config_.limits[i];
    m.position = m.limits.start;
  }
  // inputs_ holds the levels fed in from outside. They become readable only when PublishLocked
  // merges the board-driven bits into regs_.
  inputs_[reg::kBoardKind] = config_.boardKind;
  inputs_[reg::kInfo] =
      static_cast<std::uint16_t>((config_.originFlag ? 1u << 6 : 0u) | (1u << 10) | (1u << 11));
  inputs_[reg::kLocation] = config_.zOnMainBoard ? (1u << 5) : 0;
  inputs_[reg::kInkAlarm] = 1;  // no ink alarm
  inputs_[reg::kDotParam] = config_.inkPolarityAsRead ? 0xC0 : 0;
  // Must be set before PublishLocked, which derives the power-up bit and the system time from it.
  created_ = Now();
  std::lock_guard lock(mutex_);
  Set32(reg::kXTravel, config_.xTravelRaster);
  PublishLocked();
}

Board::~Board() {
  std::lock_guard lock(mutex_);
  // Flash erase and program only mark the memory dirty, so this saves changes that no command 4
  // followed.
  nvm_.Save();
}

double Board::Now() const { return static_cast<double>(platform::clock::TickCount64()); }

// ---------------------------------------------------------------- registers

void Board::Set32(std::uint16_t r, std::uint32_t value) {
  // Adding 1u widens the sum, so register 0xFFFF cannot wrap round to 0. A pair that would run
  // past the end is ignored as a whole. The low word comes first: 0x00012345 stores 0x2345 in r
  // and 0x0001 in r + 1.
  if (r + 1u >= reg::kCount) return;
  regs_[r] = static_cast<std::uint16_t>(value);
  regs_[r + 1] = static_cast<std::uint16_t>(value >> 16);
}

std::uint32_t Board::Get32(std::uint16_t r) const {
  if (r + 1u >= reg::kCount) return 0;
  return static_cast<std::uint32_t>(regs_[r]) | static_cast<std::uint32_t>(regs_[r + 1]) << 16;
}

// Works out the input bits of one register from the injected levels plus whatever the axis
// positions imply. Positions can only add bits, so clearing an injected bit does not hide a limit
// switch the axis is standing on.
std::uint16_t Board::ProvidedBits(std::uint16_t r) const {
  std::uint16_t v = inputs_[r];
  const Motor& y = motors_[static_cast<std::size_t>(MotorId::kY)];
  const Motor& z =
      motors_[static_cast<std::size_t>(config_.zOnMainBoard ? MotorId::kZMain : MotorId::kZHead)];
  if (r == reg::kInputs && y.limits.enabled) {
    if (y.position <= y.limits.min) v |= reg::kYLimitMinBit;
    if (y.position >= y.limits.max) v |= reg::kYLimitMaxBit;
  }
  if (r == reg::kHeadInputs && z.limits.enabled) {
    if (z.position <= z.limits.min) v |= reg::kZLimitMinBit;
    if (z.position >= z.limits.max) v |= reg::kZLimitMaxBit;
  }
  for (const AxisInput& in : config_.axisInputs) {
    // Compares the true axis position, not the counter a host may have preset. Both ends of the
    // range count as inside.
    const std::int64_t at = motors_[static_cast<std::size_t>(in.motor)].position;
    if (in.reg == r && at >= in.from && at <= in.to) v |= in.mask;
  }
  return v;
}

void Board::PublishMotor(const Motor& m) {
  // Bit 0 says the motor is running, bit 3 that its last run ended at a limit. Bit 3 stays down
  // during a run.
  regs_[m.base + reg::kMotorState] =
      static_cast<std::uint16_t>((m.running ? 1u : 0u) | (!m.running && m.endedAtLimit ? 8u : 0u));
  Set32(m.base + reg::kMotorPulses, static_cast<std::uint32_t>(m.pulsesRun));
  // The counter shown is the axis position plus the offset left by the last preset. With the axis
  // at 500 and a preset of 0 the offset is -500, so 100 pulses further on the register reads 100.
  // Negative counts read as two's complement.
  Set32(m.base + reg::kMotorPosition, static_cast<std::uint32_t>(m.position + m.counterOffset));
}

void Board::PublishLocked() {
  const double now = Now();
  const bool poweringUp = now - created_ < config_.powerUpDelayMs;
  // The state register is rebuilt from scratch here, so bit 0x10, which ArmPass, ResetPrint and
  // CompletePass control, has to be carried over.
  const std::uint16_t printing = regs_[reg::kState] & 0x10;
  regs_[reg::kState] =
      static_cast<std::uint16_t>(((poweringUp ? 1u : 0u) | (inputs_[reg::kState] & 0xF)) | printing);
  // Whole seconds since construction, wrapping after 65535.
  regs_[reg::kSystemTime] = static_cast<std::uint16_t>(static_cast<std::uint64_t>((now - created_) / 1000.0));
  for (const auto& d : reg::kBoardDriven) {
    if (d.input)
      regs_[d.reg] = static_cast<std::uint16_t>((regs_[d.reg] & ~d.mask) | (ProvidedBits(d.reg) & d.mask));
  }
  Set32(reg::kWritePointer, static_cast<std::uint32_t>(cursor_));
  Set32(reg::kReceivedLength, receivedLength_);
  Set32(reg::kReceivedSum, receivedSum_.Value());
  for (const Motor& m : motors_) PublishMotor(m);
}

// Keeps the board's bits and takes the rest from the host: with a mask of 0x00FF, writing 0x1234
// over 0xABCD leaves 0x12CD.
void Board::StoreLocked(std::uint16_t r, std::uint16_t value) {
  const std::uint16_t mask = DrivenMask(r);
  regs_[r] = static_cast<std::uint16_t>((value & ~mask) | (regs_[r] & mask));
}

// Each motor owns 16 consecutive registers from its base. word is set only when a motor is found.
std::optional<MotorId> Board::MotorAt(std::uint16_t r, std::uint16_t& word) const {
  for (std::size_t i = 0; i < kMotorCount; ++i) {
    if (r >= motors_[i].base && r < motors_[i].base + 16) {
      word = static_cast<std::uint16_t>(r - motors_[i].base);
      return static_cast<MotorId>(i);
    }
  }
  return std::nullopt;
}

bool Board::ReadWords(std::span<const std::uint16_t> regs, std::span<std::uint16_t> out) {
  std::lock_guard lock(mutex_);
  UpdateLocked();
  // The injected failure is checked before any value is fetched, so a failed request does not
  // advance the flash window. One pending fault fails one request, however many pointer registers
  // it names.
  for (std::uint16_t r : regs) {
    if (r >= reg::kWritePointer && r <= reg::kReadPointer + 1 && TakeFault(Fault::kPointerReadFail))
      return false;
  }
  for (std::size_t i = 0; i < regs.size() && i < out.size(); ++i) {
    const std::uint16_t r = regs[i];
    // This register works as a queue: each read takes the next two window bytes, low byte first,
    // and gives erased bytes once the window is used up. Reading it twice therefore returns
    // different data.
    if (r == reg::kFlashWindow) {
      std::uint8_t b[2];
      for (auto& x : b) {
        x = windowRead_ < window_.size() ? window_[windowRead_] : Nvm::kErased;
        ++windowRead_;
      }
      out[i] = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    } else {
      out[i] = r < reg::kCount ? regs_[r] : 0;
      if (r == reg::kKeyCode) ++keypad_.touchReads;
    }
  }
  return true;
}

// A failed read leaves the result at 0, which a caller cannot tell from a register holding 0.
std::uint16_t Board::Read16(std::uint16_t r) {
  std::uint16_t v = 0;
  ReadWords(std::span(&r, 1), std::span(&v, 1));
  return v;
}

// Both halves are fetched in one request under one lock, so they belong to the same moment.
std::uint32_t Board::Read32(std::uint16_t r) {
  const std::uint16_t regs[2] = {r, static_cast<std::uint16_t>(r + 1)};
  std::uint16_t v[2] = {0, 0};
  ReadWords(regs, v);
  return static_cast<std::uint32_t>(v[0]) | static_cast<std::uint32_t>(v[1]) << 16;
}

// Stores all words first and then applies their effects, so a request may carry a run length and
// the start bit in either order and the run uses the new length. Words beyond the register file
// are recorded but otherwise ignored.
void Board::Write(std::span<const RegisterWrite> writes) {
  std::lock_guard lock(mutex_);
  UpdateLocked();
  const double t = Now();
  struct Edge {
    std::uint16_t reg, old, now;
  };
  std::vector<Edge> edges;
  edges.reserve(writes.size());
  for (const RegisterWrite& w : writes) {
    RecordLocked({.kind = HostAction::Kind::kRegisterWrite, .reg = w.reg, .value = w.value});
    if (w.reg >= reg::kCount) continue;
    const std::uint16_t old = regs_[w.reg];
    StoreLocked(w.reg, w.value);
    edges.push_back({w.reg, old, regs_[w.reg]});
  }
  // Side effects run once every word of the request is in place.
  for (const Edge& e : edges) OnWrite(e.reg, e.old, e.now, t);
  // Settles the effects at once: a run of zero length ends here, and the registers already show
  // the new state when the call returns.
  UpdateLocked();
}

void Board::Write16(std::uint16_t r, std::uint16_t value) {
  const RegisterWrite w{r, value};
  Write(std::span(&w, 1));
}

// Sends both halves as one request, so that OnWrite never acts on a new low word beside an old
// high word.
void Board::Write32(std::uint16_t r, std::uint32_t value) {
  const RegisterWrite w[2] = {{r, static_cast<std::uint16_t>(value)},
                              {static_cast<std::uint16_t>(r + 1), static_cast<std::uint16_t>(value >> 16)}};
  Write(w);
}

void Board::OnWrite(std::uint16_t r, std::uint16_t old, std::uint16_t now, double t) {
  std::uint16_t word = 0;
  if (auto id = MotorAt(r, word)) {
    Motor& m = motors_[static_cast<std::size_t>(*id)];
    if (word == reg::kMotorControl) {
      // Stop is handled before start, so a write that raises both ends the current run and begins
      // a new one. Y has a second stop bit, bit 3.
      const bool stop = Rising(old, now, 1u << 1) || (*id == MotorId::kY && Rising(old, now, 1u << 3));
      if (stop) StopMotor(*id, t);
      if (Rising(old, now, 1u << 0)) StartMotor(*id, t);
      // Does not move Y yet; StartMotor launches it together with the next X run.
      if (*id == MotorId::kY && Rising(old, now, 1u << 4)) yFromXRaster_ = true;
    } else if (word == reg::kMotorPosition || word == reg::kMotorPosition + 1) {
      // A preset moves the counter, never the axis: limits and inputs stay where the axis is.
      m.counterOffset = static_cast<std::int64_t>(Get32(m.base + reg::kMotorPosition)) - m.position;
    }
    return;
  }
  switch (r) {
    case reg::kControl:
      // The order matters when one write raises several bits: the resets come first, so a pass
      // armed by the same write survives them.
      if (Rising(old, now, 1u << 5)) DataCheckReset();
      if (Rising(old, now, 1u << 6)) ResetPrint();
      if (Rising(old, now, 1u << 0)) ArmPass();
      break;
    case reg::kHeadControl:
      if (Rising(old, now, 1u << 6)) ResetPrint();
      break;
    case reg::kLatch:
      if (Rising(old, now, 1u << 0)) {
        // The raster register changes only on this latch. It is computed from the true axis
        // position, so counter presets do not affect it: 3000 pulses at a gear rate of 2.5 give
        // 1200.
        const double raster = static_cast<double>(motors_[0].position) / config_.xGearRate;
        Set32(reg::kXRaster, static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(raster))));
      }
      break;
    case reg::kGratingValue:
    case reg::kGratingValue + 1:
      regs_[reg::kGratingState] &= static_cast<std::uint16_t>(~1u);  // a new value is not taken yet
      break;
    case reg::kGratingTrigger:
      if (Rising(old, now, 1u << 0)) regs_[reg::kGratingState] |= 1;
      break;
    case reg::kInfo:
      // Either edge of bit 8 counts as one step, so the host toggles the bit and need not pulse
      // it.
      if ((old ^ now) & (1u << 8)) ++tableSteps_;
      break;
    case reg::kFlashControl:
      if (Rising(old, now, 1u << 2)) {
        window_.clear();
        windowRead_ = 0;
      }
      // Head data is taken only while the register holds exactly 12. Going from 0 to 12 also
      // raises bit 2 and so empties the window.
      headDataMode_ = (now == 12);
      break;
    case reg::kFlashCommand:
      FlashCommand(now);
      break;
    case reg::kHeadData:
      if (headDataMode_) {
        // Past the limit words are no longer kept, though they still go into the action record.
        if (headData_.size() < kHeadDataLimit) headData_.push_back(now);
        RecordLocked({.kind = HostAction::Kind::kHeadData, .reg = r, .value = now});
      }
      break;
    case reg::kWritePointer:
    case reg::kWritePointer + 1:
      cursor_ = Get32(reg::kWritePointer) % ring_.Size();
      break;
    case reg::kReceivedLength:
    case reg::kReceivedLength + 1:
      receivedLength_ = Get32(reg::kReceivedLength);
      break;
    case reg::kReceivedSum:
    case reg::kReceivedSum + 1:
      receivedSum_.Set(Get32(reg::kReceivedSum));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- motors and time

double Board::MotorEndTime(const Motor& m) const {
  if (!m.running) return kNever;
  // Taking the smaller value before subtracting keeps these unsigned differences from wrapping
  // below zero.
  const std::uint64_t runs = m.length - std::min(m.length, m.cut);
  double remaining = m.endless ? kNever : static_cast<double>(runs - std::min(runs, m.pulses0));
  double toLimit = kNever;
  if (m.limits.enabled) {
    toLimit = static_cast<double>(m.dir < 0 ? m.pos0 - m.limits.min : m.limits.max - m.pos0);
    // An axis at or beyond its limit has nothing left to travel, so the run ends the moment it
    // starts.
    toLimit = std::max(toLimit, 0.0);
  }
  const double d = std::min(remaining, toLimit);
  if (d == kNever) return kNever;
  if (d == 0 || config_.motorTimeScale == 0) return m.t0;
  if (!(m.speed > 0)) return kNever;
  return m.t0 + d / m.speed * 1000.0 * config_.motorTimeScale;
}

// Places a running motor at time t, always counting from the leg's start so that rounding down
// does not add up over many polls. It does not check length or limits itself; UpdateLocked
// finishes the runs that are due first.
void Board::AdvanceMotor(Motor& m, double t) {
  if (!m.running || config_.motorTimeScale == 0 || !(m.speed > 0)) return;
  const double p = std::floor(m.speed * std::max(0.0, t - m.t0) / 1000.0 / config_.motorTimeScale);
  const auto pulses = static_cast<std::uint64_t>(p);
  m.pulsesRun = m.pulses0 + pulses;
  m.position = m.pos0 + m.dir * static_cast<std::int64_t>(pulses);
}

// Repeats the distance calculation of MotorEndTime in whole pulses, so the axis lands exactly on
// its target or limit. The two must choose the same end.
void Board::FinishMotor(MotorId id, double t) {
  Motor& m = motors_[static_cast<std::size_t>(id)];
  const std::uint64_t runs = m.length - std::min(m.length, m.cut);
  const std::uint64_t remaining =
      m.endless ? std::numeric_limits<std::uint64_t>::max() : runs - std::min(runs, m.pulses0);
  std::uint64_t toLimit = std::numeric_limits<std::uint64_t>::max();
  if (m.limits.enabled) {
    const std::int64_t d = m.dir < 0 ? m.pos0 - m.limits.min : m.limits.max - m.pos0;
    toLimit = static_cast<std::uint64_t>(std::max<std::int64_t>(d, 0));
  }
  const std::uint64_t d = std::min(remaining, toLimit);
  m.pulsesRun = m.pulses0 + d;
  m.position = m.pos0 + m.dir * static_cast<std::int64_t>(d);
  m.running = false;
  MotionEnded(id, t);
  // A tie counts as the limit: a run of 500 pulses with exactly 500 left to the switch reports the
  // limit bit.
  m.endedAtLimit = toLimit <= remaining;
  if (pass_.armed && pass_.printRun == id) {
    if (m.cut > 0 && !m.endedAtLimit) {
      // Cut short: the pass waits, end signal down, for the run that carries it on.
      pass_.columnsBefore = ColumnsCovered(m);
      Set32(reg::kColumnsPrinted, pass_.columnsBefore);
      pass_.printRun.reset();
      return;
    }
    // A run cut short at a limit has fired only the columns it passed over.
    if (m.endedAtLimit) Set32(reg::kColumnsPrinted, ColumnsCovered(m));
    // Has to be the last step, because completing the pass may start Y at once; if this motor is
    // Y, any later change to m would damage the new run.
    CompletePass(t, !m.endedAtLimit);
  }
}

void Board::StartMotor(MotorId id, double t) {
  Motor& m = motors_[static_cast<std::size_t>(id)];
  // Cleared for any Y start; the coupled start at the end of this method sets it again after its
  // nested call, so that order must stay.
  if (id == MotorId::kY) yTurnsFromRaster_ = false;
  const std::uint16_t control = regs_[m.base + reg::kMotorControl];
  const double acc = regs_[m.base + reg::kMotorAccel];
  const double ramp = Get32(m.base + reg::kMotorRamp);
  const std::uint32_t length = Get32(m.base + reg::kMotorLength);
  MotionStarted(id, m.running, t);
  // The host derives the ramp as sqrt(acc × 65536) × 5e7 / speed; the speed comes back the same way.
  m.speed = (acc > 0 && ramp > 0) ? std::sqrt(acc * 65536.0) * 5e7 / ramp : config_.defaultSpeed;
  // Every axis alike: the bit set runs toward the min limit (the counter goes down).
  m.dir = (control & (1u << 2)) ? -1 : 1;
  m.endless = (length == reg::kEndless);
  m.length = length;
  m.t0 = t;
  // The new leg begins at the position UpdateLocked last settled, even when it replaces a run
  // still in progress.
  m.pos0 = m.position;
  m.pulses0 = 0;
  m.pulsesRun = 0;
  m.endedAtLimit = false;
  m.running = true;
  m.cut = 0;
  // In turn-around printing the rotation (Y) carries the pass; otherwise the first carriage or media
  // run after the start signal does.
  const bool turnAround = regs_[reg::kTurnAroundMode] & 7;
  if (pass_.armed && !pass_.printRun && (id == MotorId::kY || (id == MotorId::kX && !turnAround))) {
    pass_.printRun = id;
    // The fault is asked for last, so a pending short run waits for a bounded carriage run that
    // carries a pass and is not used up by another.
    if (id == MotorId::kX && !m.endless && TakeFault(Fault::kShortRun))
      m.cut = std::min<std::uint64_t>(
          m.length, static_cast<std::uint64_t>(std::llround(config_.shortRunRaster * config_.xGearRate)));
  }
  if (id == MotorId::kX && yFromXRaster_) {  // the held media run leaves with the carriage
    yFromXRaster_ = false;
    StartMotor(MotorId::kY, t);
    yTurnsFromRaster_ = true;
  }
}

// Ends a run at the host's request. A pass it carried still completes: the columns reached so far
// stay in the register, the read pointer moves on and an auto-advance still starts.
void Board::StopMotor(MotorId id, double t) {
  Motor& m = motors_[static_cast<std::size_t>(id)];
  if (!m.running) return;
  AdvanceMotor(m, t);
  m.running = false;
  MotionEnded(id, t);
  m.endedAtLimit = false;
  if (pass_.armed && pass_.printRun == id) {
    Set32(reg::kColumnsPrinted, ColumnsCovered(m));
    CompletePass(t, false);
  }
}

bool Board::AnyMotorRunning() const {
  return std::any_of(motors_.begin(), motors_.end(), [](const Motor& m) { return m.running; });
}

// Called before the motor's running flag is set.
void Board::MotionStarted(MotorId id, bool wasRunning, double t) {
  ++motion_.runs;
  // movingSince_ marks the start of a stretch in which at least one motor moves, so overlapping
  // runs are not counted twice.
  if (!AnyMotorRunning()) movingSince_ = t;
  if (id != MotorId::kX) return;
  ++motion_.carriageRuns;
  if (wasRunning) return;  // a new run loaded over a running one goes on without a standstill
  carriageSince_ = t;
  // A negative value means there has been no stop to measure an idle gap from.
  if (carriageStoppedAt_ >= 0) {
    const double idle = t - carriageStoppedAt_;
    motion_.carriageIdleMs += idle;
    motion_.longestCarriageIdleMs = std::max(motion_.longestCarriageIdleMs, idle);
  }
}

// Called once the motor's running flag is clear.
void Board::MotionEnded(MotorId id, double t) {
  if (!AnyMotorRunning()) motion_.movingMs += t - movingSince_;
  if (id != MotorId::kX) return;
  motion_.carriageRunMs += t - carriageSince_;
  carriageStoppedAt_ = t;
}

MotionRecord Board::Motion() {
  std::lock_guard lock(mutex_);
  UpdateLocked();
  // The stretches still open are added to a copy; adding them to motion_ would count them again
  // when the motors stop.
  MotionRecord r = motion_;
  const double now = Now();
  if (AnyMotorRunning()) r.movingMs += now - movingSince_;
  if (motors_[static_cast<std::size_t>(MotorId::kX)].running) r.carriageRunMs += now - carriageSince_;
  return r;
}

void Board::ClearMotion() {
  std::lock_guard lock(mutex_);
  UpdateLocked();
  motion_ = MotionRecord{};
  // Runs in progress are counted from this moment on, not from their real start.
  movingSince_ = carriageSince_ = Now();
  carriageStoppedAt_ = -1;
}

void Board::UpdateLocked() {
  const double now = Now();
  if (!linkUp_ && linkReturnAt_ >= 0 && now >= linkReturnAt_) {
    linkUp_ = true;
    linkReturnAt_ = -1;
  }
  // Ends one run per round, the earliest first, because finishing it can start another that is
  // also over by now. If a carriage run ends at 1000 and its 500 ms media advance follows, a poll
  // at 2000 finishes both, the advance at 1500.
  for (;;) {
    std::optional<MotorId> first;
    double firstEnd = kNever;
    for (std::size_t i = 0; i < kMotorCount; ++i) {
      const double end = MotorEndTime(motors_[i]);
      if (end <= now && end < firstEnd) {
        firstEnd = end;
        first = static_cast<MotorId>(i);
      }
    }
    if (!first) break;
    FinishMotor(*first, firstEnd);
  }
  for (Motor& m : motors_) AdvanceMotor(m, now);
  CountColumnsLocked();
  while (!consumeQueue_.empty() && consumeQueue_.front().first <= now) {
    // While the pointer is stuck the due entries are still removed, so they are not made up for
    // later.
    if (!stuckReadPointer_)
      Set32(reg::kReadPointer, static_cast<std::uint32_t>(consumeQueue_.front().second));
    consumeQueue_.pop_front();
  }
  PublishLocked();
}

// ---------------------------------------------------------------- print engine

std::uint32_t Board::ColumnsCovered(const Motor& m) const {
  if (pass_.firesNothing) return 0;
  // A run that carries a pass on from a short one fires what is left of it.
  const std::uint64_t before = std::min(pass_.columnsBefore, pass_.columns);
  const std::uint64_t left = pass_.columns - before;
  std::uint64_t columns;
  if (!m.endless && m.length > 0) {
    columns = left * std::min(m.pulsesRun, m.length) / m.length;
  } else {
    const std::uint64_t pulses = m.pulsesRun - std::min(m.pulsesRun, pass_.pulsesAtArm);
    columns = static_cast<std::uint64_t>(static_cast<double>(pulses) / config_.xGearRate);
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(before + columns, pass_.columns));
}

void Board::CountColumnsLocked() {
  if (!pass_.armed || !pass_.printRun) return;
  const Motor& m = motors_[static_cast<std::size_t>(*pass_.printRun)];
  // For a motor at rest the register already holds the final count written by FinishMotor or
  // StopMotor.
  if (!m.running) return;
  Set32(reg::kColumnsPrinted, ColumnsCovered(m));
}

void Board::ArmPass() {
  // Discards whatever pass was armed before, so nothing of it leaks into the new one. Address,
  // length, columns and auto-advance are fixed here; changing those registers later does not
  // affect this pass.
  pass_ = Pass{};
  pass_.armed = true;
  pass_.autoAdvance = regs_[reg::kControl] & (1u << 4);
  pass_.address = Get32(reg::kReadPointer) % ring_.Size();
  pass_.length = Get32(reg::kPassLength);
  pass_.columns = Get32(reg::kPassColumns);
  pass_.firesNothing = TakeFault(Fault::kNoColumns);
  Set32(reg::kColumnsPrinted, 0);
  regs_[reg::kState] |= 0x10;
  // The turning axis carries a pass armed while it turns: a rotary layer starts its rotation from the
  // carriage raster before its start signal; a rotary machine's object turns without end through all
  // its passes, each counted from its own arm.
  const Motor& y = motors_[static_cast<std::size_t>(MotorId::kY)];
  if (y.running && (yTurnsFromRaster_ || y.endless)) {
    pass_.printRun = MotorId::kY;
    if (!yTurnsFromRaster_) pass_.pulsesAtArm = y.pulsesRun;
  }
  // The sum is taken from the bytes in the ring now, so data sent after arming is not in it. The
  // length is held to the ring size so that no byte counts twice.
  const std::uint32_t sum = ring_.Sum(pass_.address, std::min<std::uint64_t>(pass_.length, ring_.Size()));
  Set32(reg::kDdrLength, pass_.length);
  Set32(reg::kDdrSum, sum);
  // An injected mismatch makes the optical pair differ from the DDR pair, by 1 in the length or by
  // a non-zero pattern in the sum.
  Set32(reg::kOpticalLength, pass_.length + (opticalLengthMismatch_ ? 1u : 0u));
  Set32(reg::kOpticalSum, sum ^ (opticalSumMismatch_ ? 0x5A5A5A5Au : 0u));
}

void Board::CompletePass(double t, bool whole) {
  if (whole && !pass_.firesNothing) Set32(reg::kColumnsPrinted, pass_.columns);
  // Logged before pass_ is cleared and after the column count is final, as the record needs both.
  if (!config_.passLog.empty()) LogPassLocked();
  regs_[reg::kState] &= static_cast<std::uint16_t>(~0x10u);
  if (!stuckReadPointer_) {
    // Releases the pass's data for new uploads, wrapping at the end: in a ring of 1000, address
    // 900 and length 200 give 100.
    Set32(reg::kReadPointer, static_cast<std::uint32_t>((pass_.address + pass_.length) % ring_.Size()));
  }
  // Copied first because clearing pass_ erases it. The advance starts at t, the end of the run,
  // and not at the time of the poll.
  const bool advance = pass_.autoAdvance;
  pass_ = Pass{};
  if (advance) StartMotor(MotorId::kY, t);
}

// Appends one record: address, length and columns printed as three 32-bit values in the machine's
// byte order, followed by the pass's bytes. A reader needs the length to find the next record.
void Board::LogPassLocked() {
  std::vector<std::uint8_t> bytes(12 + static_cast<std::size_t>(pass_.length));
  const std::uint32_t head[3] = {static_cast<std::uint32_t>(pass_.address), pass_.length,
                                 Get32(reg::kColumnsPrinted)};
  std::memcpy(bytes.data(), head, sizeof head);
  ring_.Read(pass_.address, bytes.data() + 12, pass_.length);
  std::ofstream out(config_.passLog, std::ios::binary | std::ios::app);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Drops the armed pass without touching the motors or the read pointer. A run still going then
// ends without completing any pass.
void Board::ResetPrint() {
  pass_ = Pass{};
  Set32(reg::kColumnsPrinted, 0);
  regs_[reg::kState] |= 0x10;
}

void Board::DataCheckReset() {
  receivedLength_ = 0;
  receivedSum_.Reset();
}

// ---------------------------------------------------------------- ring

std::uint64_t Board::RingFree() const {
  const std::uint64_t w = cursor_ % ring_.Size();
  const std::uint64_t r = Get32(reg::kReadPointer) % ring_.Size();
  return w < r ? r - w : r + ring_.Size() - w;
}

BulkResult Board::BulkOut(const std::uint8_t* data, std::size_t n, std::size_t& taken) {
  std::lock_guard lock(mutex_);
  UpdateLocked();
  taken = 0;
  if (TakeFault(Fault::kBulkFail)) return BulkResult::kFailed;
  const bool cut = TakeFault(Fault::kBulkShort);
  const std::size_t count = cut ? n / 2 : n;
  // An upload that would fill the ring exactly is refused too, because the pointers would then
  // meet and the ring would look empty. Nothing is taken from a refused upload. Outside strict
  // mode the write goes ahead over unread data.
  if (config_.strictRing && count > 0 && count >= RingFree()) {
    ++overruns_;
    return BulkResult::kOverrun;
  }
  const std::uint64_t at = cursor_;
  ring_.WriteSummed(at, data, count, receivedSum_);
  cursor_ = (cursor_ + count) % ring_.Size();
  receivedLength_ += static_cast<std::uint32_t>(count);
  // These faults falsify only the reported length and sum; the ring holds the right bytes.
  if (TakeFault(Fault::kWrongLength)) ++receivedLength_;
  if (TakeFault(Fault::kWrongSum)) receivedSum_.Set(receivedSum_.Value() + kSumSkew);
  if (config_.autoConsume) consumeQueue_.emplace_back(Now() + config_.autoConsumeDelayMs, cursor_);
  RecordLocked({.kind = HostAction::Kind::kBulkOut,
                .length = static_cast<std::uint32_t>(count),
                .ringOffset = static_cast<std::uint32_t>(at)});
  taken = count;
  // Publishes the new pointers, and with a consume delay of 0 also moves the read pointer straight
  // away.
  UpdateLocked();
  return cut ? BulkResult::kShort : BulkResult::kTaken;
}

void Board::BulkIn(std::uint8_t* out, std::size_t n) { std::memset(out, 0, n); }

// ---------------------------------------------------------------- flash

void Board::FlashCommand(std::uint16_t command) {
  std::vector<std::uint8_t>& flash = nvm_.Flash();
  const std::uint32_t address = Get32(reg::kFlashAddress);
  switch (command) {
    case 6:
      writeEnabled_ = true;
      break;
    case 4:
      writeEnabled_ = false;
      nvm_.Save();
      break;
    case 0x20:
    case 2:
      if (!writeEnabled_) {
        // Sequencing fault of the host: the real part ignores the command; flag it for the test.
        ++flashMisuse_;
        RecordLocked({.kind = HostAction::Kind::kFlashMisuse, .reg = reg::kFlashCommand, .value = command});
        break;
      }
      if (command == 0x20) {
        // Erases the whole 4096-byte sector around the address: 0x12345 starts at 0x12000.
        const std::size_t sector = (address & ~0xFFFu) % flash.size();
        std::fill_n(flash.begin() + static_cast<std::ptrdiff_t>(sector),
                    std::min<std::size_t>(4096, flash.size() - sector), Nvm::kErased);
      } else {
        // Here the length register counts bytes, and no more are programmed than the window holds.
        // Command 59 reads the same register as 16-bit words, so 128 fetches 256 bytes.
        const std::size_t n = std::min<std::size_t>(regs_[reg::kFlashLength], window_.size());
        for (std::size_t i = 0; i < n; ++i)
          flash[(address + i) % flash.size()] &= window_[i];  // NOR: bits only clear
      }
      writeEnabled_ = false;
      nvm_.MarkDirty();
      break;
    case 59: {
      const std::size_t n = std::size_t{regs_[reg::kFlashLength]} * 2;
      window_.resize(n);
      for (std::size_t i = 0; i < n; ++i) window_[i] = flash[(address + i) % flash.size()];
      windowRead_ = 0;
      break;
    }
    default:
      break;
  }
}

// Appends to the window, so old contents must first be cleared through bit 2 of the flash control
// register or they will be programmed ahead of the new bytes.
void Board::WriteWindow(const std::uint8_t* data, std::size_t n) {
  std::lock_guard lock(mutex_);
  window_.insert(window_.end(), data, data + n);
}

// Shares windowRead_ with reads of the window register, so the two ways of reading continue one
// another.
void Board::ReadWindow(std::uint8_t* out, std::size_t n) {
  std::lock_guard lock(mutex_);
  for (std::size_t i = 0; i < n; ++i, ++windowRead_) {
    out[i] = windowRead_ < window_.size() ? window_[windowRead_] : Nvm::kErased;
  }
}

// ---------------------------------------------------------------- information, panel, controller

bool Board::InformationBlock(std::uint8_t* out, std::size_t n) {
  std::lock_guard lock(mutex_);
  if (TakeFault(Fault::kInformationBlockFail)) return false;
  std::uint8_t block[64] = {};
  block[0] = config_.originFlag ? 1 : 0;
  for (int i = 0; i < 4; ++i) block[2 + i] = static_cast<std::uint8_t>(config_.xTravelRaster >> (8 * i));
  std::memcpy(block + 6, config_.firmwareVersion.data(), 4);
  block[10] = static_cast<std::uint8_t>(config_.boardKind);
  block[11] = static_cast<std::uint8_t>(config_.boardKind >> 8);
  std::memset(out, 0, n);
  std::memcpy(out, block, std::min(n, sizeof block));
  return true;
}

// A range that leaves the panel is refused before any word is written.
bool Board::WritePanel(std::uint16_t address, const std::uint16_t* words, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (std::size_t{address} + count > kPanelWords) return false;
  for (std::size_t i = 0; i < count; ++i) {
    panel_[address + i] = words[i];
    RecordLocked({.kind = HostAction::Kind::kPanelWrite,
                  .reg = static_cast<std::uint16_t>(address + i),
                  .value = words[i]});
  }
  if (address == 0 && count >= kKeypadWords) ++keypad_.cycles;
  return true;
}

bool Board::ReadPanel(std::uint16_t address, std::uint16_t* words, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (std::size_t{address} + count > kPanelWords) return false;
  if (address < kKeypadWords && TakeFault(Fault::kPanelReadFail)) return false;
  // Pending operator input is applied first, so the host sees it in this very read.
  KeypadBeforeReadLocked(address, count);
  std::copy_n(panel_.begin() + address, count, words);
  return true;
}

// The operator's doings land in memory just before the host sees them.
void Board::KeypadBeforeReadLocked(std::size_t first, std::size_t count) {
  const auto covers = [&](std::size_t word) { return word >= first && word < first + count; };
  // An edit is applied once, at the first read that covers its word, and then forgotten, so what
  // the host writes afterwards stands. Mask 0x00F0 with bits 0x0050 turns 0x1234 into 0x1254.
  for (std::size_t w = 1; w <= 2; ++w) {
    if (!covers(w) || keypad_.editMask[w] == 0) continue;
    panel_[w] = static_cast<std::uint16_t>((panel_[w] & ~keypad_.editMask[w]) |
                                           (keypad_.editBits[w] & keypad_.editMask[w]));
    keypad_.editMask[w] = 0;
    keypad_.editBits[w] = 0;
  }
  if (!covers(kKeyWord)) return;
  std::uint16_t& key = panel_[kKeyWord];
  const auto show = [&key](std::uint8_t code) {
    key = static_cast<std::uint16_t>((key & 0x00FF) | code << 8);
  };
  // A held key is written again at each read, so the host cannot clear it by overwriting the word.
  // A once key is written for a single read, and a release writes 0 once. The low byte is kept in
  // all cases.
  if (keypad_.once != 0) {
    show(keypad_.once);
    keypad_.once = 0;
  } else if (keypad_.held != 0) {
    show(keypad_.held);
  } else if (keypad_.releasePending) {
    show(0);
  }
  keypad_.releasePending = false;
}

// Address 0xE600 is the hold switch: bit 0 set stops the controller and restarts the byte count,
// bit 0 clear lets it run if anything was loaded since. Other addresses load RAM, clipped at its
// end: 64 bytes at 0xFFF0 store only 16.
void Board::ControllerProgram(std::uint16_t value, const std::uint8_t* data, std::size_t n) {
  std::lock_guard lock(mutex_);
  if (value == 0xE600 && n >= 1) {
    if (data[0] & 1) {
      controllerHeld_ = true;
      controllerRunning_ = false;
      programBytes_ = 0;
    } else if (controllerHeld_) {
      controllerHeld_ = false;
      controllerRunning_ = programBytes_ > 0;  // any image will do; an empty one runs nothing
    }
    return;
  }
  const std::size_t count =
      std::min(n, controllerRam_.size() - std::min<std::size_t>(value, controllerRam_.size()));
  std::memcpy(controllerRam_.data() + value, data, count);
  programBytes_ += static_cast<std::uint32_t>(count);
}

bool Board::ControllerRunning() {
  std::lock_guard lock(mutex_);
  return controllerRunning_;
}

// Works only while the controller runs, and refuses a range past the end as a whole. Unlike a
// flash program, it is saved at once.
bool Board::WriteEeprom(std::uint16_t address, const std::uint8_t* data, std::size_t n) {
  std::lock_guard lock(mutex_);
  auto& eeprom = nvm_.Eeprom();
  if (!controllerRunning_ || std::size_t{address} + n > eeprom.size()) return false;
  std::memcpy(eeprom.data() + address, data, n);
  nvm_.MarkDirty();
  nvm_.Save();
  return true;
}

bool Board::ReadEeprom(std::uint16_t address, std::uint8_t* out, std::size_t n) {
  std::lock_guard lock(mutex_);
  const auto& eeprom = nvm_.Eeprom();
  if (!controllerRunning_ || std::size_t{address} + n > eeprom.size()) return false;
  std::memcpy(out, eeprom.data() + address, n);
  return true;
}

void Board::RecordControl(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                          std::uint16_t index, std::uint32_t length) {
  std::lock_guard lock(mutex_);
  RecordLocked({.kind = HostAction::Kind::kControl,
                .value = value,
                .requestType = requestType,
                .request = request,
                .index = index,
                .length = length});
}

void Board::RecordPipeReset(std::uint8_t endpoint) {
  std::lock_guard lock(mutex_);
  RecordLocked({.kind = HostAction::Kind::kPipeReset, .value = endpoint});
}

void Board::RecordLocked(HostAction action) {
  action.tick = platform::clock::TickCount64();
  // The newest action is added before trimming, so the oldest ones go when the limit is passed.
  record_.push_back(action);
  while (record_.size() > config_.recordLimit) record_.pop_front();
}

// Uses up one pending fault, if there is one. A caller must ask only at the point where the fault
// would really strike, since asking spends it.
bool Board::TakeFault(Fault f) {
  auto& n = faults_[static_cast<std::size_t>(f)];
  if (n == 0) return false;
  --n;
  return true;
}

// ---------------------------------------------------------------- test hooks

void Board::SetInput(std::uint16_t r, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  if (r >= reg::kCount) return;
  inputs_[r] = value;
  UpdateLocked();
}

void Board::SetInputBits(std::uint16_t r, std::uint16_t mask, bool on) {
  std::lock_guard lock(mutex_);
  if (r >= reg::kCount) return;
  inputs_[r] = static_cast<std::uint16_t>(on ? (inputs_[r] | mask) : (inputs_[r] & ~mask));
  UpdateLocked();
}

void Board::SetAutoConsume(bool on, std::uint32_t delayMs) {
  std::lock_guard lock(mutex_);
  config_.autoConsume = on;
  config_.autoConsumeDelayMs = delayMs;
  // Uploads still waiting to be consumed are dropped, so the read pointer stays where it is.
  if (!on) consumeQueue_.clear();
}

void Board::SetStrictRing(bool on) {
  std::lock_guard lock(mutex_);
  config_.strictRing = on;
}

void Board::SetMotorTimeScale(double scale) {
  std::lock_guard lock(mutex_);
  // Positions are settled at the old pace before the legs restart. A run of 10000 pulses at 5000
  // per second, changed to scale 2 after one second, has 5000 left and needs two more seconds.
  UpdateLocked();
  const double now = Now();
  for (Motor& m : motors_) {  // running legs go on from here at the new pace
    if (!m.running) continue;
    m.t0 = now;
    m.pos0 = m.position;
    m.pulses0 = m.pulsesRun;
  }
  config_.motorTimeScale = std::max(0.0, scale);
  UpdateLocked();
}

// Replaces the travel range but leaves the axis where it stands; the start position in limits is
// not applied again.
void Board::SetLimits(MotorId motor, MotorLimits limits) {
  std::lock_guard lock(mutex_);
  motors_[static_cast<std::size_t>(motor)].limits = limits;
  config_.limits[static_cast<std::size_t>(motor)] = limits;
  UpdateLocked();
}

void Board::AddAxisInput(AxisInput input) {
  std::lock_guard lock(mutex_);
  config_.axisInputs.push_back(input);
  UpdateLocked();
}

void Board::ClearAxisInputs() {
  std::lock_guard lock(mutex_);
  config_.axisInputs.clear();
  UpdateLocked();
}

void Board::InjectFault(Fault fault, std::uint32_t count) {
  std::lock_guard lock(mutex_);
  // Counts add up, so injecting twice makes the fault strike that many more times.
  faults_[static_cast<std::size_t>(fault)] += count;
}

std::uint32_t Board::PendingFaults(Fault fault) {
  std::lock_guard lock(mutex_);
  return faults_[static_cast<std::size_t>(fault)];
}

bool Board::ConsumeFault(Fault fault) {
  std::lock_guard lock(mutex_);
  return TakeFault(fault);
}

// While set, completed passes and automatic consumption leave the read pointer alone, so ring
// space is not released and strict uploads end in an overrun.
void Board::SetStuckReadPointer(bool on) {
  std::lock_guard lock(mutex_);
  stuckReadPointer_ = on;
}

void Board::SetOpticalMismatch(bool length, bool sum) {
  std::lock_guard lock(mutex_);
  opticalLengthMismatch_ = length;
  opticalSumMismatch_ = sum;
}

// With 0 the link stays down until ReturnCable; otherwise UpdateLocked brings it back when the
// time is up. The generation grows at the pull, so a host can notice a break that is already over.
void Board::PullCable(std::uint32_t forMs) {
  std::lock_guard lock(mutex_);
  linkUp_ = false;
  ++linkGeneration_;
  linkReturnAt_ = forMs > 0 ? Now() + forMs : -1;
}

void Board::ReturnCable() {
  std::lock_guard lock(mutex_);
  linkUp_ = true;
  linkReturnAt_ = -1;
}

bool Board::LinkUp() {
  std::lock_guard lock(mutex_);
  // Needed so that a timed return that is already due shows in the answer.
  UpdateLocked();
  return linkUp_;
}

std::uint64_t Board::LinkGeneration() {
  std::lock_guard lock(mutex_);
  return linkGeneration_;
}

std::vector<HostAction> Board::Record() {
  std::lock_guard lock(mutex_);
  return {record_.begin(), record_.end()};
}

void Board::ClearRecord() {
  std::lock_guard lock(mutex_);
  record_.clear();
}

std::vector<std::uint8_t> Board::RingBytes(std::uint64_t offset, std::size_t n) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> out(n);
  ring_.Read(offset, out.data(), n);
  return out;
}

std::vector<std::uint8_t> Board::FlashBytes(std::uint32_t address, std::size_t n) {
  std::lock_guard lock(mutex_);
  const auto& flash = nvm_.Flash();
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = flash[(address + i) % flash.size()];
  return out;
}

// Bytes beyond the EEPROM come back as erased, whereas FlashBytes wraps round to the start.
std::vector<std::uint8_t> Board::EepromBytes(std::uint32_t address, std::size_t n) {
  std::lock_guard lock(mutex_);
  const auto& eeprom = nvm_.Eeprom();
  std::vector<std::uint8_t> out(n, Nvm::kErased);
  for (std::size_t i = 0; i < n && address + i < eeprom.size(); ++i) out[i] = eeprom[address + i];
  return out;
}

std::vector<std::uint16_t> Board::HeadDataStream() {
  std::lock_guard lock(mutex_);
  return headData_;
}

std::uint32_t Board::FlashMisuseCount() {
  std::lock_guard lock(mutex_);
  return flashMisuse_;
}

std::uint32_t Board::RingOverruns() {
  std::lock_guard lock(mutex_);
  return overruns_;
}

std::uint32_t Board::TableSteps() {
  std::lock_guard lock(mutex_);
  return tableSteps_;
}

// Looks at the stored word only; unlike ReadPanel it does not use up pending keys or edits.
std::uint16_t Board::PanelWord(std::uint16_t address) {
  std::lock_guard lock(mutex_);
  return address < kPanelWords ? panel_[address] : 0;
}

void Board::SetPanelWord(std::uint16_t address, std::uint16_t value) {
  std::lock_guard lock(mutex_);
  if (address < kPanelWords) panel_[address] = value;
}

// Codes below 0x20 stay down until released or replaced, others show for one read. A key pressed
// and released between two reads is missed if it is a held one, while a once key survives the
// release because code 0 does not touch it.
void Board::PressKey(std::uint8_t code) {
  std::lock_guard lock(mutex_);
  if (code == 0) {
    keypad_.releasePending = keypad_.releasePending || keypad_.held != 0;
    keypad_.held = 0;
    return;
  }
  // A new code replaces the one held, as the panel shows one code at a time.
  if (code < kOnceKeys) {
    keypad_.held = code;
    keypad_.once = 0;
  } else {
    keypad_.releasePending = keypad_.releasePending || keypad_.held != 0;
    keypad_.held = 0;
    keypad_.once = code;
  }
}

void Board::ReleaseKey() { PressKey(0); }

// Only words 1 and 2 can be edited. Edits made before the host reads are merged, and the later one
// wins where masks overlap.
void Board::EditPanelWord(std::uint16_t word, std::uint16_t mask, std::uint16_t bits) {
  std::lock_guard lock(mutex_);
  if (word != 1 && word != 2) return;
  keypad_.editBits[word] = static_cast<std::uint16_t>((keypad_.editBits[word] & ~mask) | (bits & mask));
  keypad_.editMask[word] |= mask;
}

std::uint64_t Board::PanelCycles() {
  std::lock_guard lock(mutex_);
  return keypad_.cycles;
}

void Board::TouchKey(std::uint16_t code) { SetInput(reg::kKeyCode, code); }

void Board::ReleaseTouchKey() { SetInput(reg::kKeyCode, 0); }

std::uint64_t Board::TouchKeyReads() {
  std::lock_guard lock(mutex_);
  return keypad_.touchReads;
}

std::uint16_t Board::ScreenStatus() {
  std::lock_guard lock(mutex_);
  return regs_[reg::kScreenStatus];
}

std::string Board::NvmLoadError() {
  std::lock_guard lock(mutex_);
  return nvm_.LoadError();
}

bool Board::SaveNvm() {
  std::lock_guard lock(mutex_);
  nvm_.MarkDirty();
  return nvm_.Save();
}

}  // namespace boardsim
