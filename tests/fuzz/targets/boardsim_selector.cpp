// boardsim_selector: any bytes as the selector file config/boardsim.ini of the simulated board.
#include <cmath>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "outside/boardsim/selector.h"

PC_FUZZ_TARGET(boardsim_selector) {
  std::string error;
  const auto selection = boardsim::ParseSelection(pcfuzz::AsText(data, size), error);
  if (!selection) return 0;
  FUZZ_CHECK(error.empty());
  if (selection->clockScale) FUZZ_CHECK(*selection->clockScale > 0 && std::isfinite(*selection->clockScale));
  FUZZ_CHECK(selection->board.ringBytes > 0);
  return 0;
}
