// Whatever a host sends, the board's USB front answers with a status and never reads or writes past
// the data stage it was given (the sanitizer build checks the second part).
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "outside/boardsim/usb_front.h"

namespace {

using boardsim::UsbFront;
using boardsim::UsbStatus;
using boardsim::UsbVariant;

TEST(UsbFrontRobustness, RandomRequestsGetAStatusAndStayInTheirBuffers) {
  for (UsbVariant v : {UsbVariant::kUsb3, UsbVariant::kUsb2}) {
    boardsim::BoardConfig c;
    c.ringBytes = 1 << 16;
    c.motorTimeScale = 0;
    UsbFront front(std::make_shared<boardsim::Board>(c), v);
    std::mt19937 rng(v == UsbVariant::kUsb3 ? 3 : 2);
    const std::uint8_t codes[] = {0,    1,    3,    4,    5,    0xA0, 0xA9, 0xB0, 0xB1,
                                  0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xBE, 0xBF, 0x42};
    int ok = 0;
    for (int i = 0; i < 20000; ++i) {
      const std::uint8_t type =
          (rng() % 4 == 0) ? static_cast<std::uint8_t>(rng()) : (rng() % 2 ? 0xC0 : 0x40);
      const std::uint8_t code = codes[rng() % std::size(codes)];
      const auto value = static_cast<std::uint16_t>(rng() % 3 == 0 ? rng() : 0x8000 + rng() % 0x1400);
      const auto index = static_cast<std::uint16_t>(rng());
      const std::size_t asked = rng() % 600;
      auto data = std::make_unique<std::uint8_t[]>(asked + 1);  // exact size: overruns show
      for (std::size_t k = 0; k < asked; ++k) data[k] = static_cast<std::uint8_t>(rng());
      std::size_t length = asked;
      const UsbStatus s = front.Control(type, code, value, index, asked ? data.get() : nullptr, length);
      ASSERT_LE(length, asked);
      if (s == UsbStatus::kOk) ++ok;
      std::size_t bulk = asked;
      front.Bulk(static_cast<std::uint8_t>(rng() % 2 ? front.BulkOutAddress() : rng()),
                 asked ? data.get() : nullptr, bulk);
      ASSERT_LE(bulk, asked);
    }
    EXPECT_GT(ok, 1000) << "the random requests mostly hit real decoders";
  }
}

}  // namespace
