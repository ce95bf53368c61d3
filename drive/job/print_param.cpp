// The pure rules of the per-pass board parameters.
#include "drive/job/print_param.h"

#include <vector>

#include "dataproc/board_layout.h"

namespace corvane::pass {

std::int64_t CorrectedWhitePosition(std::int64_t p, std::uint32_t columns, std::int64_t width,
                                    std::int64_t interval, int times) {
  if (interval == 0) return p;
  const std::int64_t r = (2 * std::int64_t{columns}) % interval;
  for (int k = 0; k < times; ++k) {
    const bool wraps = r <= p;
    p = r - width - p;
    if (wraps) p += interval;
  }
  return p;
}

int WhiteCorrections(std::uint32_t xDpi, std::uint32_t grating, bool columnPhase) {
  if (xDpi == grating && !columnPhase) return 1;
  if (grating % 2 == 0 && xDpi == grating / 2) return columnPhase ? 2 : 1;
  return 0;
}

bool ValuesInSlotOrder(std::int32_t* values, int slots, int count, const std::int32_t* nozzleChannel) {
  if (values == nullptr || slots <= 0) return true;
  std::vector<int> order(static_cast<std::size_t>(slots));
  const bool inside = dataproc::BoardSlotOrder(slots, count, nozzleChannel, order.data());
  const std::vector<std::int32_t> copy(values, values + slots);
  for (int i = 0; i < slots; ++i)
    values[i] = copy[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])];
  return inside;
}

}  // namespace corvane::pass
