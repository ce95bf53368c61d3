// The pass-record slots of the driver callbacks: the size of one record in the pass-record ring and
// the writer of its ring form.
#include <bit>
#include <cstring>

#include "drive/corvane_poc.h"
#include "drive/job/pass_record_form.h"

namespace corvane::job {

namespace {

static_assert(std::endian::native == std::endian::little, "the ring form is little-endian");

template <typename T>
void Put(std::vector<std::uint8_t>& out, std::size_t& at, T value) {
  std::memcpy(out.data() + at, &value, sizeof value);
  at += sizeof value;
}

}  // namespace

std::vector<std::uint8_t> EncodePassInfo(const __PARAMS_PASS_INFO& r, std::uint32_t channels) {
  std::vector<std::uint8_t> out(PassInfoRingBytes(channels), 0);
  std::size_t at = 0;
  Put(out, at, r.nPassIndex);
  Put(out, at, r.nSubBlock);
  Put(out, at, r.nCommand);
  Put(out, at, r.nDataStartOptic);
  Put(out, at, r.nFireLen);
  Put(out, at, r.nPrintOriginPulse);
  Put(out, at, r.nPrintEndPulse);
  Put(out, at, r.nRunOriginPulse);
  Put(out, at, r.nRunEndPulse);
  Put(out, at, r.bStartAtZero);
  Put(out, at, r.dbYOffsetPulse);
  Put(out, at, r.wDirection);
  Put(out, at, r.nJobDirectionMode);
  Put(out, at, r.bOneDirection);
  Put(out, at, r.bYMove);
  Put(out, at, r.nDataLength);
  Put(out, at, r.nDoneCopies);
  Put(out, at, r.nYMovePulse);
  Put(out, at, r.dwBoardAddress);
  Put(out, at, r.bContinuePass);
  Put(out, at, r.nPrintColor);
  for (std::uint32_t c = 0; c < channels; ++c)
    Put(out, at, r.nChannelShift != nullptr ? r.nChannelShift[c] : 0);
  return out;
}

}  // namespace corvane::job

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
