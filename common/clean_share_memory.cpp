// The cleaning hand-over (see clean_share_memory.h).
#include "common/clean_share_memory.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "common/clean_programme_file.h"
#include "platform/named_mutex.h"

namespace {

constexpr std::size_t kRecordSize = sizeof(__CLEAN_PRINT_CONFIG_STRUCT);
constexpr std::size_t kFlagOffset = offsetof(__CLEAN_PRINT_CONFIG_STRUCT, nReMark);
// The body is copied in two pieces around the flag, so the plain memcpy calls never touch the four
// bytes that are accessed atomically.
constexpr std::size_t kAfterFlag = kFlagOffset + sizeof(std::int32_t);

std::int32_t* FlagIn(void* view) {
  return reinterpret_cast<std::int32_t*>(static_cast<unsigned char*>(view) + kFlagOffset);
}

}  // namespace

void CleanShareReadView(const void* view, __CLEAN_PRINT_CONFIG_STRUCT* record) {
  // The other process writes the flag with release; reading it first with acquire makes the body that
  // came before it visible.
  std::int32_t* flag = FlagIn(const_cast<void*>(view));
  // This load must stay ahead of both copies: after them, a flag set in between could be paired
  // with a body read before it was complete.
  const std::int32_t done = std::atomic_ref<std::int32_t>(*flag).load(std::memory_order_acquire);
  auto* out = reinterpret_cast<unsigned char*>(record);
  const auto* in = static_cast<const unsigned char*>(view);
  std::memcpy(out, in, kFlagOffset);
  std::memcpy(out + kAfterFlag, in + kAfterFlag, kRecordSize - kAfterFlag);
  // The record gets the flag value loaded before the body, even if the shared flag has changed
  // during the copy.
  record->nReMark = done;
}

void CleanShareWriteView(void* view, const __CLEAN_PRINT_CONFIG_STRUCT& record) {
  auto* out = static_cast<unsigned char*>(view);
  const auto* in = reinterpret_cast<const unsigned char*>(&record);
  std::memcpy(out, in, kFlagOffset);
  std::memcpy(out + kAfterFlag, in + kAfterFlag, kRecordSize - kAfterFlag);
  // The release store comes last, so a reader that loads this flag value with acquire also sees
  // the body copied above.
  std::atomic_ref<std::int32_t>(*FlagIn(view)).store(record.nReMark, std::memory_order_release);
}

bool CCleanShareMemory::Open() {
  // Dropping the old mapping first means a failed Open leaves none behind, and the copy methods
  // then return false.
  Close();
  auto shm =
      platform::SharedMemory::Open(kCleanPrintConfigSharedMemory, platform::SharedMemory::Access::ReadWrite);
  // A segment of another size is not the hand-over record.
  if (!shm || !shm->IsWritable() || shm->Size() != kRecordSize) return false;
  m_hMapping = std::move(shm);
  return true;
}

void CCleanShareMemory::Close() { m_hMapping.reset(); }

bool CCleanShareMemory::OnReadMemory(__CLEAN_PRINT_CONFIG_STRUCT* buffer) {
  if (buffer == nullptr || !m_hMapping) return false;
  CleanShareReadView(m_hMapping->Data(), buffer);
  return true;
}

bool CCleanShareMemory::OnWriteMemory(const __CLEAN_PRINT_CONFIG_STRUCT* record) {
  if (record == nullptr || !m_hMapping) return false;
  CleanShareWriteView(m_hMapping->Data(), *record);
  return true;
}

bool CCleanShareMemory::PrinterSoftwareRuns() {
  return platform::NamedMutex::Exists(kCleanPartnerMutex) ||
         platform::NamedMutex::Exists(kCleanMainProgramMutex);
}

CCleanShareMemory::TryResult CCleanShareMemory::TryAction(
    std::int32_t kind, const std::function<void(__CLEAN_PRINT_CONFIG_STRUCT&)>& fill) {
  if (kind < CLEAN_ACTION_MOTOR_X || kind > CLEAN_ACTION_X_REPOSITION) return TryResult::Refused;
  if (!PrinterSoftwareRuns()) return TryResult::NoPrinter;
  if (!Open()) return TryResult::NotSent;
  __CLEAN_PRINT_CONFIG_STRUCT record{};
  // The result needs no check: Open has just succeeded and the buffer is not null, the two
  // conditions OnReadMemory tests.
  OnReadMemory(&record);
  // A zero flag means the last action still waits for the printer, so writing now would overwrite
  // it.
  if (record.nReMark == 0) return TryResult::Pending;
  record.nOutput = kind;
  if (fill) fill(record);
  record.nOutput = kind;  // fill sets values, never the kind
  // CleanKindRemark returns null for a kind outside its range, so the check of kind at the top
  // must come before this call. Clearing after fill also discards remark text that fill put in
  // this field.
  std::memset(CleanKindRemark(record, kind), 0, 255);
  record.nReMark = 0;
  return OnWriteMemory(&record) ? TryResult::Sent : TryResult::NotSent;
}
