// Pass records: their ring form, the record slots of the driver callbacks (size and writer), the
// reader, the two records a process thread reuses, and the BEGIN record.
#include <bit>
#include <cstring>
#include <new>

#include "drive/corvane_poc.h"
#include "drive/job/pass_record_form.h"

namespace corvane::job {

namespace {

// Put and Get copy values exactly as they lie in memory, so the ring form is little-endian only
// because the build is.
static_assert(std::endian::native == std::endian::little, "the ring form is little-endian");

// The position moves on by the width of T, so the argument's type decides how many ring bytes a
// value takes. Nothing here checks the end of out; the caller must have sized it for every value.
template <typename T>
void Put(std::vector<std::uint8_t>& out, std::size_t& at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
  at += sizeof value;
}

template <typename T>
void Get(const std::uint8_t* in, std::size_t& at, T& value) {
  std::memcpy(&value, in + at, sizeof value);
  at += sizeof value;
}

// Every field in ring order; f(field) for each.
template <typename Record, typename F>
void ForEachField(Record& r, F&& f) {
  // This order is the ring format itself. Encoding and decoding both walk this list, so a field
  // moved here moves on both sides; a field added here also needs PassInfoRingBytes to grow,
  // because both buffers get their size from it.
  f(r.nPassIndex);
  f(r.nSubBlock);
  f(r.nCommand);
  f(r.nDataStartOptic);
  f(r.nFireLen);
  f(r.nPrintOriginPulse);
  f(r.nPrintEndPulse);
  f(r.nRunOriginPulse);
  f(r.nRunEndPulse);
  f(r.bStartAtZero);
  f(r.dbYOffsetPulse);
  f(r.wDirection);
  f(r.nJobDirectionMode);
  f(r.bOneDirection);
  f(r.bYMove);
  f(r.nDataLength);
  f(r.nDoneCopies);
  f(r.nYMovePulse);
  f(r.dwBoardAddress);
  f(r.bContinuePass);
  f(r.nPrintColor);
}

}  // namespace

// The buffer is sized once and filled by position: with 8 channels it is 86 + 4 x 8 = 118 bytes.
std::vector<std::uint8_t> EncodePassInfo(const __PARAMS_PASS_INFO& r, std::uint32_t channels) {
  std::vector<std::uint8_t> out(PassInfoRingBytes(channels), 0);
  std::size_t at = 0;
  ForEachField(r, [&](auto value) { Put(out, at, value); });
  // A missing array still takes its four bytes per channel, so the block size depends on the
  // channel count alone and the reader can check it.
  for (std::uint32_t c = 0; c < channels; ++c)
    Put(out, at, r.nChannelShift != nullptr ? r.nChannelShift[c] : std::int32_t{0});
  return out;
}

void DecodePassInfo(const std::uint8_t* bytes, std::uint32_t channels, __PARAMS_PASS_INFO& r) {
  std::size_t at = 0;
  // Fields are taken by reference here, unlike in the encoder, because Get writes into the record.
  ForEachField(r, [&](auto& value) { Get(bytes, at, value); });
  if (r.nChannelShift == nullptr) return;
  for (std::uint32_t c = 0; c < channels; ++c) Get(bytes, at, r.nChannelShift[c]);
}

void ClearPassInfo(__PARAMS_PASS_INFO& r, std::uint32_t channels) {
  // The assignment below overwrites the pointer too, so it is kept aside; otherwise the array
  // would be lost to the record that owns it.
  std::int32_t* array = r.nChannelShift;
  r = __PARAMS_PASS_INFO{};
  r.nChannelShift = array;
  if (array != nullptr) std::memset(array, 0, sizeof(std::int32_t) * channels);
}

// With start 100, edge 120 and width 500, mode 1 gives 100 to 620. Mode 2 ignores the width and
// ends at the back-print position. Any other mode with an X start of 30 gives 30 to 530.
BeginStretch BeginStretchOf(int mode, std::uint32_t fcbStartPos, std::uint32_t fcbEdgeBegin, double widthMM,
                            std::uint32_t fcbBackPrintEndPos, double xStartMM) {
  if (mode == 1) return {static_cast<double>(fcbStartPos), fcbEdgeBegin + widthMM};
  if (mode == 2) return {xStartMM, static_cast<double>(fcbBackPrintEndPos)};
  return {xStartMM, xStartMM + widthMM};
}

}  // namespace corvane::job

// The writer puts this size in the block header and the reader compares it with its own result, so
// the channel count must not change while records are in the ring.
int CCorvanePoc::GetSizeParamsPassInfo() {
  return static_cast<int>(PassInfoRingBytes(stPocPrintParam.stVersionManagerParam.dwChannelCount));
}

void CCorvanePoc::WritePrintParamBufferPoolManager(void* pRecord) {
  if (pRecord == nullptr) return;
  const std::vector<std::uint8_t> bytes = corvane::job::EncodePassInfo(
      *static_cast<const __PARAMS_PASS_INFO*>(pRecord), stPocPrintParam.stVersionManagerParam.dwChannelCount);
  // One write, so the reader never sees half a record.
  m_PassParamPool.DataWrite(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void CCorvanePoc::ReadPrintParamBufferPoolManager(__PARAMS_PASS_INFO* pRecord) {
  if (pRecord == nullptr) return;
  const std::uint32_t channels = stPocPrintParam.stVersionManagerParam.dwChannelCount;
  std::vector<std::uint8_t> bytes(PassInfoRingBytes(channels));
  // A failed read leaves the record as it was.
  if (m_PassParamPool.DataRead(bytes.data(), static_cast<std::uint32_t>(bytes.size())) == 0) return;
  corvane::job::DecodePassInfo(bytes.data(), channels, *pRecord);
}

int CCorvanePoc::POCRequestParamsPassInfoMemory(int nChannels, __PARAMS_PASS_INFO** ppFirst,
                                                __PARAMS_PASS_INFO** ppSecond) {
  // A first pointer that is already set is taken as records still held, and the call refuses
  // rather than overwrite it.
  if (ppFirst == nullptr || ppSecond == nullptr || *ppFirst != nullptr) return 0;
  const std::size_t n = nChannels > 0 ? static_cast<std::size_t>(nChannels) : 1;
  // Both start as null so that the clean-up below can be called after a failure at either record.
  __PARAMS_PASS_INFO* made[2] = {};
  for (__PARAMS_PASS_INFO*& r : made) {
    r = new (std::nothrow) __PARAMS_PASS_INFO;
    if (r != nullptr) r->nChannelShift = new (std::nothrow) std::int32_t[n]();
    if (r == nullptr || r->nChannelShift == nullptr) {
      POCFreeParamsPassInfoMemory(made[0], made[1]);
      return 0;
    }
  }
  *ppFirst = made[0];
  *ppSecond = made[1];
  // The caller's pointers are set only once both records and both arrays exist.
  return 1;
}

// Either pointer may be null. The caller's own copies are not reset, and
// POCRequestParamsPassInfoMemory refuses a first pointer that is not null, so they must be cleared
// before a new request.
void CCorvanePoc::POCFreeParamsPassInfoMemory(__PARAMS_PASS_INFO* pFirst, __PARAMS_PASS_INFO* pSecond) {
  for (__PARAMS_PASS_INFO* r : {pFirst, pSecond}) {
    if (r == nullptr) continue;
    delete[] r->nChannelShift;
    delete r;
  }
}

int CCorvanePoc::POCGenerateBeginPrintingParameters(__PARAMS_PASS_INFO* pRecord, std::uint32_t dwFCBStartPos,
                                                    std::uint32_t dwFCBEdgeBegin, double dbPrintWidthMM,
                                                    std::uint32_t dwFCBBackPrintEndPos, int nFirstDirection,
                                                    int nDirectionMode, std::uint32_t dwRingLimit,
                                                    int* pbOneDirection) {
  if (pRecord == nullptr) return 0;
  __PARAMS_PASS_INFO& r = *pRecord;
  // The record is reused, so values from an earlier pass must go before the few BEGIN fields are
  // set.
  corvane::job::ClearPassInfo(r, stPocPrintParam.stVersionManagerParam.dwChannelCount);
  r.nPassIndex = _POCGetPassCounts();
  r.nCommand = COMMAND_BEGIN;
  r.bStartAtZero = 0;
  const corvane::job::BeginStretch s = corvane::job::BeginStretchOf(
      nFlashTankMode, dwFCBStartPos, dwFCBEdgeBegin, dbPrintWidthMM, dwFCBBackPrintEndPos, dbXStartPosition);
  r.nPrintOriginPulse = POCXMMtoPulse(s.originMM);
  r.nPrintEndPulse = POCXMMtoPulse(s.endMM);
  r.wDirection = static_cast<std::int16_t>(nFirstDirection);
  r.nJobDirectionMode = nDirectionMode;
  // This waits for ring room and gives 0 when the job stops first; the caller's flag below then
  // stays untouched.
  if (POCWritePassParamBlock(pRecord, dwRingLimit) == 0) return 0;
  // Mode 2 leaves the flag as the caller had it; it is not cleared.
  if (nDirectionMode != 2 && pbOneDirection != nullptr) *pbOneDirection = 1;
  return 1;
}
