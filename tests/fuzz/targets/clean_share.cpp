// clean_share: any bytes as the cleaning hand-over segment "_CLEAN_PRINT_CONFIG_STRUCT" as another
// process left it (any size, any record), read and answered by the cleaning tool's live try.
#include <unistd.h>

#include <cstring>
#include <optional>

#include "common/clean_programme_file.h"
#include "common/clean_share_memory.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_target.h"
#include "platform/ipc_names.h"
#include "platform/named_mutex.h"
#include "platform/shared_memory.h"

PC_FUZZ_TARGET(clean_share) {
  // Objects of this process only, apart from every other run on the machine.
  static const bool once = [] {
    platform::SetIpcNamespace("fuzz-clean-share-" + std::to_string(::getpid()));
    return true;
  }();
  (void)once;
  static std::optional<platform::NamedMutex> printer = platform::NamedMutex::Create(kCleanMainProgramMutex);
  FUZZ_CHECK(printer.has_value());

  pcfuzz::Input in(data, size);
  const std::int32_t kind = static_cast<std::int8_t>(in.Byte());
  const std::uint8_t shape = in.Byte();
  const std::string_view fillBytes = in.Take(16);
  const std::string_view image = in.Rest();
  constexpr std::size_t kRecord = sizeof(__CLEAN_PRINT_CONFIG_STRUCT);

  // The view as the other side reads it.
  alignas(4) unsigned char view[kRecord] = {};
  std::memcpy(view, image.data(), std::min(image.size(), kRecord));
  __CLEAN_PRINT_CONFIG_STRUCT record;
  CleanShareReadView(view, &record);

  // A segment of the record's size, or of another size when the shape byte says so.
  const std::size_t segmentSize = (shape & 1) ? std::max<std::size_t>(1, image.size()) : kRecord;
  platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);
  {
    auto shm = platform::SharedMemory::Create(kCleanPrintConfigSharedMemory, segmentSize);
    FUZZ_CHECK(shm.has_value());
    std::memcpy(shm->Data(), image.data(), std::min(image.size(), segmentSize));
  }
  CCleanShareMemory tool;
  const auto result = tool.TryAction(kind, [&fillBytes](__CLEAN_PRINT_CONFIG_STRUCT& r) {
    std::memcpy(&r, fillBytes.data(), std::min(fillBytes.size(), sizeof r));
  });
  auto after =
      platform::SharedMemory::Open(kCleanPrintConfigSharedMemory, platform::SharedMemory::Access::Read);
  FUZZ_CHECK(after.has_value());
  if (result == CCleanShareMemory::TryResult::Sent) {
    __CLEAN_PRINT_CONFIG_STRUCT sent;
    CleanShareReadView(after->Data(), &sent);
    FUZZ_CHECK(sent.nReMark == 0 && sent.nOutput == kind);
    const char* remark = CleanKindRemark(sent, kind);
    FUZZ_CHECK(remark != nullptr && remark[0] == '\0');
  } else {
    FUZZ_CHECK(std::memcmp(after->Data(), image.data(), std::min(image.size(), after->Size())) == 0);
  }
  platform::SharedMemory::Remove(kCleanPrintConfigSharedMemory);
  return 0;
}
