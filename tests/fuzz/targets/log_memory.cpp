// log_memory: any bytes as the start of a log channel segment left by another process (lock word,
// count, texts): the server's drain (once bare, once as the log server runs it, with its stale-lock
// rule) and the writers' append never read or write outside it, and every record handed on is a text
// of at most one slot (1024 bytes: a slot another process filled to the brim is read to its end).
#include "common/log_memory.h"

#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "tools/Sablet/log_drain.h"

PC_FUZZ_TARGET(log_memory) {
  static auto* mem = new _LOG_MEMSHARE_PARAM;
  std::memset(mem, 0, sizeof *mem);
  pcfuzz::Input in(data, size);
  const std::uint8_t plan = in.Byte();
  if (plan & 0x80) {
    int seen = 0;
    const int handed = DrainLogMemoryBytes(data + 1, size - 1, [&seen](std::uint32_t, std::string_view text) {
      FUZZ_CHECK(text.size() <= LOG_TEXT_SIZE);
      ++seen;
    });
    FUZZ_CHECK(handed == seen && seen <= LOG_MEM_SLOT_COUNT);
    return 0;
  }
  const std::string_view image = in.Take(std::min<std::size_t>(in.Left(), 8 + 3 * LOG_TEXT_SIZE));
  std::memcpy(mem, image.data(), image.size());
  // The rest: texts to append.
  for (int i = 0; i < (plan & 7) && in.Left() > 0; ++i) {
    const std::string_view text = in.Block(1500);
    const logmem::AppendResult r = logmem::TryAppend(*mem, i, text);
    if (r == logmem::AppendResult::Appended) {
      const std::int32_t count = logmem::Count(*mem).load();
      FUZZ_CHECK(count >= 1 && count <= LOG_MEM_SLOT_COUNT);
      FUZZ_CHECK(::strnlen(mem->szLog[count - 1], LOG_TEXT_SIZE) < LOG_TEXT_SIZE);
    }
  }
  if (plan & 8) logmem::Unlock(*mem);
  int seen = 0;
  const int handled = logmem::TryDrain(*mem, [&seen](std::int32_t, std::string_view text) {
    FUZZ_CHECK(text.size() <= LOG_TEXT_SIZE);
    ++seen;
  });
  FUZZ_CHECK(handled == -1 || handled == seen);
  if (handled >= 0) {
    FUZZ_CHECK(logmem::Count(*mem).load() == 0);
    FUZZ_CHECK(logmem::LockWord(*mem).load() == 0);
  }
  return 0;
}
