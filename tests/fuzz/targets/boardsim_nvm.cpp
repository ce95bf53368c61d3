// boardsim_nvm: any bytes as the simulated board's memory file config/boardsim.nvm. A file that is
// used loads whole; one that is not is moved aside and the memories start erased. What was loaded,
// saved and loaded again is the same.
#include <algorithm>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "outside/boardsim/nvm.h"

PC_FUZZ_TARGET(boardsim_nvm) {
  pcfuzz::Input in(data, size);
  // Small memories keep the runs fast; the layout is the same at every size.
  const std::uint32_t flash = 16u * (in.Byte() % 5);
  const std::uint32_t eeprom = 8u * (in.Byte() % 5);
  const auto path = pcfuzz::PutFile("config\\boardsim.nvm", in.Rest());
  std::filesystem::path aside = path;
  aside += ".bad";
  std::error_code ec;
  std::filesystem::remove(aside, ec);
  boardsim::Nvm nvm(flash, eeprom, path);
  FUZZ_CHECK(nvm.Flash().size() == flash && nvm.Eeprom().size() == eeprom);
  if (!nvm.LoadError().empty()) {
    FUZZ_CHECK(std::all_of(nvm.Flash().begin(), nvm.Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));
  }
  nvm.MarkDirty();
  FUZZ_CHECK(nvm.Save());
  boardsim::Nvm again(flash, eeprom, path);
  FUZZ_CHECK(again.LoadError().empty());
  FUZZ_CHECK(again.Flash() == nvm.Flash() && again.Eeprom() == nvm.Eeprom());
  return 0;
}
