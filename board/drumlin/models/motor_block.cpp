// Loading and starting a motor block.
#include "board/drumlin/models/motor_block.h"

#include "board/drumlin/models/board_formulas.h"
#include "board/drumlin/models/register_access.h"

namespace drumlin {

namespace {

// Programs a motor's registers and then pulses its start bit. RunMotorBlock derives the ramp and
// hands it to LoadBlock, which sets the direction and writes the parameters; StartBlock follows
// only if that worked and a start was asked for. The style decides which control bits are cleared
// and how the pulse is shaped.
bool LoadBlock(CKestrinInfaceVirtual* t, std::uint32_t base, MotorStyle style, std::uint32_t direction,
               std::uint32_t length, std::uint16_t acc, std::uint32_t ramp) {
  std::uint16_t control = 0;
  if (!Read16(t, base + kMotorControl, control)) return false;
  control = direction != 0 ? (control | kMotorDirection) : (control & ~kMotorDirection);
  // kHeadZ matches neither branch, so its start and stop bits go back as they were read.
  if (style == MotorStyle::kX)
    control &= ~kMotorStart;
  else if (style != MotorStyle::kHeadZ)
    control &= ~kMotorStop;
  // The first failed write ends the chain, but registers already written keep their new values.
  return Write16(t, base + kMotorControl, control) && Write16(t, base + kMotorAcceleration, acc) &&
         Write32(t, base + kMotorRampWord, ramp) && Write32(t, base + kMotorLength, length);
}

bool StartBlock(CKestrinInfaceVirtual* t, std::uint32_t base, MotorStyle style) {
  std::uint16_t control = 0;
  // Read again so that the direction LoadBlock just wrote is kept: control 4 gives high 5 and low
  // 4.
  if (!Read16(t, base + kMotorControl, control)) return false;
  const auto low = static_cast<std::uint16_t>(control & ~kMotorStart);
  const auto high = static_cast<std::uint16_t>(control | kMotorStart);
  const std::uint32_t reg = base + kMotorControl;
  switch (style) {
    case MotorStyle::kX:
      // The board starts on the rising edge, so the start bit is first brought low.
      return Write16(t, reg, low) && Write16(t, reg, high) && Write16(t, reg, low);
    case MotorStyle::kScraping:
      // With the start bit already set, writing high would make no edge, so it is lowered first.
      if ((control & kMotorStart) != 0 && !Write16(t, reg, low)) return false;
      return Write16(t, reg, high) && Write16(t, reg, low);
    case MotorStyle::kPlain:
    case MotorStyle::kHeadZ:
      return Write16(t, reg, high) && Write16(t, reg, low);
  }
  return false;
}

}  // namespace

int RunMotorBlock(CKestrinInfaceVirtual* transport, std::uint32_t base, MotorStyle style,
                  std::uint32_t direction, std::uint32_t length, std::uint16_t accelerationDistance,
                  std::uint32_t speed, bool prepareOnly) {
  // Tested before MotorRamp so that the ramp is never computed for speed 0.
  if (speed == 0) return 0;
  const std::uint32_t ramp = MotorRamp(accelerationDistance, speed);
  if (!LoadBlock(transport, base, style, direction, length, accelerationDistance, ramp)) return 0;
  if (prepareOnly) return 1;
  return Result(StartBlock(transport, base, style));
}

}  // namespace drumlin
