// The in-memory reader.
#include "fakes/fake_garnock.h"

#include <cstring>

namespace dpfakes {

// Answers reader calls from an image held in memory and notes most of them for the test to check.
// SetImage() supplies the header and the bytes, ReadColorRow() cuts rows out of them, and Calls()
// and CountOf() report what was recorded. One mutex guards the image and the call list. Record()
// takes it itself, so no method here calls it while holding the lock.
void FakeGarnock::Record(const char* operation, const char* path, std::vector<std::int64_t> args) {
  std::lock_guard lock(mutex_);
  calls_.push_back({operation, path ? path : "", std::move(args)});
}

void FakeGarnock::SetImage(const _VUNT_Prn_Image_Info& header, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  header_ = header;
  image_ = std::move(bytes);
}

// Returns a copy made under the lock, so the test can walk it while other threads go on recording.
std::vector<FakeGarnock::Call> FakeGarnock::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

int FakeGarnock::CountOf(const std::string& operation) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const Call& c : calls_) n += c.operation == operation;
  return n;
}

int FakeGarnock::ReadSeamlessEclosionData(char* path, std::uint32_t lines, int nDouble,
                                          std::uint16_t wNoDouble, std::uint16_t wShiftedColors) {
  Record("ReadSeamlessEclosionData", path, {lines, nDouble, wNoDouble, wShiftedColors});
  return 1;
}

// No file is opened; the test decides the outcome through openResult.
int FakeGarnock::OpenPrintFile(const char* path, int kind) {
  Record("OpenPrintFile", path, {kind});
  return openResult;
}

int FakeGarnock::ReadColorRow(int line, void* dst, int colour) {
  std::lock_guard lock(mutex_);
  const std::uint64_t rowBytes = header_.dwBytesPerLine;
  // The signs are checked before the casts, which would turn a negative index into a huge one.
  if (line < 0 || colour < 0 || static_cast<std::uint32_t>(line) >= header_.dwHeight ||
      static_cast<std::uint32_t>(colour) >= header_.dwColorNum || dst == nullptr)
    return 0;
  const std::uint64_t offset = (static_cast<std::uint64_t>(line) * header_.dwColorNum + colour) * rowBytes;
  // The image may be shorter than its header says; a row that is not complete gives 0 and leaves
  // dst unchanged.
  if (offset + rowBytes > image_.size()) return 0;
  std::memcpy(dst, image_.data() + offset, rowBytes);
  return 1;
}

// Reverses the order of the bits: 0x01 becomes 0x80.
std::uint8_t FakeGarnock::GetMirrorTable1Bit(std::uint8_t v) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1u << i)) r |= static_cast<std::uint8_t>(0x80u >> i);
  return r;
}

// Reverses the four pixels but keeps the two bits inside each in order: 0x1B becomes 0xE4.
std::uint8_t FakeGarnock::GetMirrorTable2Bit(std::uint8_t v) {
  std::uint8_t r = 0;
  for (int i = 0; i < 4; ++i) r |= static_cast<std::uint8_t>(((v >> (2 * i)) & 3u) << (6 - 2 * i));
  return r;
}

int FakeGarnock::GetStoredByteCount(std::uint64_t* out) {
  std::lock_guard lock(mutex_);
  if (out != nullptr) *out = image_.size() + 64;
  return 1;
}

std::uint32_t FakeGarnock::GetSeamlessEclosionLine() {
  Record("GetSeamlessEclosionLine", "", {});
  return 7;
}

int FakeGarnock::ReadMultipleSeamlessEclosionData(char* path, std::uint32_t bandLines, std::uint32_t columns,
                                                  int nDouble, std::uint16_t wNoDouble, std::uint16_t unused,
                                                  int tileRows, int tilesPerRow, int tileCount,
                                                  std::uint32_t printXDpi) {
  Record("ReadMultipleSeamlessEclosionData", path,
         {bandLines, columns, nDouble, wNoDouble, unused, tileRows, tilesPerRow, tileCount, printXDpi});
  return 1;
}

int FakeGarnock::ReadVerSeamlessEclosionTemplate(std::uint32_t lines, std::uint32_t bits) {
  Record("ReadVerSeamlessEclosionTemplate", "", {lines, bits});
  return 1;
}

}  // namespace dpfakes
